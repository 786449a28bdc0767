/*
 * Checks how a QString path becomes the bytes passed to the workbook writer, first by comparing
 * the bytes directly, then by a round trip through Cyrillic folders. The round trip writes one
 * product row and lets a Python process with openpyxl read its name back, so the result is judged
 * independently of the writer. It redirects TMPDIR for the whole process, so the old value goes
 * back before the checks on the result.
 */
#include "exchange/char_file_name.h"
#include "exchange/excel_export.h"
#include "product_table/columns.h"
#include "python_run.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace taldor;
using taldor::testing::run_python;
using taldor::testing::TempFolder;

// File names handed to libxlsxwriter: UTF-8 where it reads UTF-8 (Windows), the file system's
// encoding elsewhere; a workbook whose scratch folder and target have Cyrillic names is written
// and opens in openpyxl.
class CharFileNameTest : public QObject {
    Q_OBJECT

private slots:
    void namesForEachKindOfLibrary();
    void workbookInCyrillicFoldersOpensInOpenpyxl();
};

void CharFileNameTest::namesForEachKindOfLibrary() {
    const QString path = QStringLiteral("C:/Users/Иван/AppData/Local/Temp/taldor-Xy12/export.xlsx");
    // Spelled as escapes so the expected bytes do not depend on the compiler's source encoding: И
    // is U+0418, in UTF-8 D0 98.
    const QByteArray utf8 =
        "C:/Users/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD/AppData/Local/Temp/taldor-Xy12/export.xlsx";
    QCOMPARE(char_file_name(path, CharFileNames::Utf8), utf8);
    QCOMPARE(char_file_name(path, CharFileNames::LocalEncoding), QFile::encodeName(path));
#ifdef Q_OS_WIN
    QCOMPARE(XLSXWRITER_FILE_NAMES, CharFileNames::Utf8);
#else
    QCOMPARE(XLSXWRITER_FILE_NAMES, CharFileNames::LocalEncoding);
#endif
}

void CharFileNameTest::workbookInCyrillicFoldersOpensInOpenpyxl() {
    const TempFolder folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("Временные")));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("Документы")));
    const QByteArray previous_temp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.file(QStringLiteral("Временные"))));
    const QString target = folder.file(QStringLiteral("Документы/Товары.xlsx"));
    std::vector<ProductRowData> rows(1);
    rows[0].name = QStringLiteral("Кеды белые");
    QString error;
    // The failure is kept as text because a failing QCOMPARE returns at once and would skip
    // restoring TMPDIR.
    try {
        write_products_workbook(target, excel_export_columns(HEADERS, {}), rows);
    } catch (const WorkbookWriteError& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // A null array means the variable was unset, which differs from set but empty.
    if (previous_temp.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", previous_temp);
    }
    QCOMPARE(error, QString());
    // openpyxl counts from 1: row 2 is the first product under the header, column 2 the name.
    const QByteArray name = run_python({QStringLiteral("-c"),
                                        QStringLiteral("import openpyxl, sys\n"
                                                       "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                       "print(sheet.cell(row=2, column=2).value)\n"),
                                        target});
    QCOMPARE(QString::fromUtf8(name).trimmed(), QStringLiteral("Кеды белые"));
    // the scratch folder is gone
    QCOMPARE(
        QDir(folder.file(QStringLiteral("Временные"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList());
}

TALDOR_REGISTER_TEST(CharFileNameTest);
#include "char_file_name_test.moc"
