/*
 * Checks that generated workbooks and Word documents open in independent programs. Each test
 * builds a file in memory, writes it to the fixture's temporary folder, and passes its path to a
 * Python checker and then to LibreOffice. Either program may be absent: the checker step then
 * returns a SKIP text and the conversion step returns false, and the test still passes. When a
 * conversion did run, its result is read from the out subfolder.
 */
#include "attachments/office/Spreadsheet.h"
#include "attachments/office/WordDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Written files are opened by readers other than ours.
class OfficeReaders : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the tests do not share files. The
    // folder goes away with the fixture.
    QTemporaryDir folder;

    QString write(const QString& name, const QByteArray& bytes)
    {
        // Returns the full path, which the checker and the converter take as an argument. The file
        // is closed, and so flushed, when this function returns.
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The checker's output; fails the test when it fails.
    QString check(const QStringList& arguments)
    {
        // The system's interpreter holds the readers the packages install; a home toolchain first on PATH has none.
        QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo(python).isExecutable())
            python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return QStringLiteral("SKIP: python3 is missing");
        QProcess process;
        // TAMSEL_TEST_DATA must be a string literal macro, because it is joined to the script name
        // at compile time.
        process.start(python, QStringList{QStringLiteral(TAMSEL_TEST_DATA "/check_office.py")} + arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        // Error output is appended to normal output so that a Python traceback shows up in the
        // failure message below.
        const QString out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
        return out;
    }

    // Converts with headless LibreOffice; false (with a message) when it is absent.
    bool convert(const QString& path, const QString& format)
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty()) {
            std::cout << "LibreOffice is not installed; conversion not checked\n";
            return false;
        }
        QProcess process;
        // A profile inside the temporary folder keeps the run apart from the user's own
        // LibreOffice settings and from an instance already open.
        process.start(office, {QStringLiteral("-env:UserInstallation=file://") + folder.filePath(QStringLiteral("profile")),
                               QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                               QStringLiteral("--outdir"), folder.filePath(QStringLiteral("out")), path});
        EXPECT_TRUE(process.waitForFinished(240000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return true;
    }
};

QList<QStringList> bigRows()
{
    QList<QStringList> rows;
    for (int r = 0; r < 500; ++r) {
        QStringList row;
        for (int c = 0; c < 40; ++c)
            row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
        rows.append(row);
    }
    // The first row collects values that a careless writer would change: markup characters, text
    // that looks like an Excel escape, leading zeros and a line break. The other cells are plain
    // r1c0 style names.
    rows[0][0] = QStringLiteral("0");
    rows[0][1] = QStringLiteral("a<b>&\"c\"");
    rows[0][2] = QStringLiteral("_x0041_");
    rows[0][3] = QStringLiteral("3.25");
    rows[0][4] = QStringLiteral("007");
    rows[0][5] = QStringLiteral("多行\n文本");
    return rows;
}

void report(const QString& out)
{
    // Makes a skipped check visible in the log, since it does not fail the test.
    if (out.contains(QStringLiteral("SKIP:")))
        std::cout << out.toStdString();
}

TEST_F(OfficeReaders, OpenTheWorkbooks)
{
    const QString big = write(QStringLiteral("big.xlsx"), spreadsheet::make(bigRows()));
    report(check({QStringLiteral("xlsx"), big, QStringLiteral("500")}));
    // A workbook without rows must open as well.
    report(check({QStringLiteral("xlsx"), write(QStringLiteral("empty.xlsx"), spreadsheet::make({})), QStringLiteral("0")}));
    if (convert(big, QStringLiteral("csv"))) {
        QFile csv(folder.filePath(QStringLiteral("out/big.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // CSV doubles the inner quotes. _x0041_ must not have turned into A, nor 007 into 7. The
        // comparison stops before the sixth cell, whose line break would be cut by the split
        // above.
        EXPECT_TRUE(lines.first().startsWith("0,\"a<b>&\"\"c\"\"\",_x0041_,3.25,007,")) << lines.first().toStdString();
    }
}

TEST_F(OfficeReaders, OpenTheDocuments)
{
    QString markdown = QStringLiteral("# 概要\n\n这是**重点**内容。\n\n- 一项\n  - 子项\n1. 编号\n\n```cpp\nint main() {}\n```\n\n> 引用\n\n---\n\n");
    QStringList header;
    QStringList delimiter;
    QStringList row;
    // 63 columns is the widest table the Word writer accepts, so this exercises the upper limit in
    // a foreign reader.
    for (int i = 0; i < 63; ++i) {
        header.append(QStringLiteral("h%1").arg(i));
        delimiter.append(QStringLiteral("-"));
        row.append(QStringLiteral("v%1").arg(i));
    }
    markdown += u'|' + header.join(u'|') + QStringLiteral("|\n|") + delimiter.join(u'|') + QStringLiteral("|\n|") +
                row.join(u'|') + QStringLiteral("|\n");
    const QString path = write(QStringLiteral("report.docx"), worddocument::make(QStringLiteral("季度报告"), markdown));
    report(check({QStringLiteral("docx"), path}));
    if (convert(path, QStringLiteral("pdf")))
        EXPECT_GT(QFileInfo(folder.filePath(QStringLiteral("out/report.pdf"))).size(), 1000);
}

}  // namespace
