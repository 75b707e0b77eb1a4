// A start after a kill names the changes not applied in name order, those the
// working folder holds first, whatever order the layer's listings give.
#include "projects/ProjectFixtures.h"

#include "confined/ApplyProgress.h"

#include <QDir>

#include <algorithm>

using namespace projecttest;

namespace {

TEST(ApplyProgressRead, NamesWhatWasNotAppliedInNameOrder)
{
    Folder project;
    Folder layer;
    Folder journalFolder;
    const QString folder = QDir(project.path()).canonicalPath();
    QList<QByteArray> held;
    QList<QByteArray> made;
    // Written last name first, so a listing in the order of writing is not in name order.
    for (int i = 11; i >= 0; --i) {
        const QByteArray name = QByteArray("held") + QByteArray::number(i);
        const QByteArray nested = QByteArray("sub/made") + QByteArray::number(i);
        project.write(QString::fromLatin1(name), "old\n");
        layer.write(QString::fromLatin1(name), "changed\n");
        layer.write(QString::fromLatin1(nested), "new\n");
        layer.write(QString::fromLatin1("made" + QByteArray::number(i)), "new\n");
        held.append(name);
        made.append(nested);
        made.append("made" + QByteArray::number(i));
    }
    std::sort(held.begin(), held.end());
    std::sort(made.begin(), made.end());
    const QString journal = journalFolder.write(QStringLiteral("applied"), "planned 36\n");

    const std::optional<ApplyProgress::Partial> partial = ApplyProgress::read(journal, layer.path(), folder);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->planned, 36);
    EXPECT_EQ(partial->applied, 0);
    EXPECT_EQ(partial->notApplied, held + made);
}

}  // namespace
