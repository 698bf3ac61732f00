#pragma once

// Look-ups of child objects by class. QObject::findChild<T*> matches through
// T's meta-object; a class without Q_OBJECT has its base's, so the look-up
// would take any object of the base class (any dialog for a dialog class).
// These refuse such classes at compile time; use them instead of findChild.

#include <QList>
#include <QObject>
#include <QString>

template <class T>
T* FindChildOf(const QObject* parent, const QString& name = QString(),
               Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a class looked up by class needs Q_OBJECT");
    return parent ? parent->findChild<T*>(name, options) : nullptr;
}

template <class T>
QList<T*> FindChildrenOf(const QObject* parent, const QString& name = QString(),
                         Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a class looked up by class needs Q_OBJECT");
    return parent ? parent->findChildren<T*>(name, options) : QList<T*>();
}
