#pragma once

// A named list of the hooks a structure carries and whether each is set, so
// a check can see that the program filled them. Each structure keeps its
// Seams() beside its members.

#include <QList>
#include <QString>

#include <functional>

struct TSeam
{
    QString Name;
    bool Set = false;
};
using TSeamList = QList<TSeam>;

// One entry per hook; the owner's name goes before the member's.
template<typename T>
inline TSeam SeamOf(const QString& name, const std::function<T>& f)
{
    return TSeam{name, static_cast<bool>(f)};
}
template<typename T>
inline TSeam SeamOf(const QString& name, const T* p)
{
    return TSeam{name, p != nullptr};
}
