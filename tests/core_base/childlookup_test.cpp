// Child look-ups by class: a class without Q_OBJECT shares its base's
// meta-object, which is why the helper refuses it.
#include "core/base/childlookup.h"

#include <gtest/gtest.h>

namespace {

class TWithMacro : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class TWithoutMacro : public QObject
{
public:
    using QObject::QObject;
};

} // namespace

TEST(ChildLookup, FindsOnlyObjectsOfTheClass)
{
    static_assert(QtPrivate::HasQ_OBJECT_Macro<TWithMacro>::Value);
    static_assert(!QtPrivate::HasQ_OBJECT_Macro<TWithoutMacro>::Value);
    QObject root;
    new QObject(&root);
    auto* other = new TWithoutMacro(&root);
    auto* wanted = new TWithMacro(other);
    // A bare findChild of the class without the macro would match through this.
    EXPECT_EQ(&TWithoutMacro::staticMetaObject, &QObject::staticMetaObject);
    EXPECT_EQ(FindChildOf<TWithMacro>(&root), wanted);
    EXPECT_EQ(FindChildOf<TWithMacro>(&root, QString(), Qt::FindDirectChildrenOnly), nullptr);
    EXPECT_EQ(FindChildrenOf<TWithMacro>(&root), QList<TWithMacro*>{wanted});
    EXPECT_EQ(FindChildOf<TWithMacro>(nullptr), nullptr);
}

#include "childlookup_test.moc"
