// A received e-invoice checked (検算): every official JP PINT 1.1.3 example read and checked, the
// differences explained; the same files with one tax amount off by ¥1 and with a registration
// number's digit changed, flagged; hostile files (entity expansion, DTDs and external entities,
// a file past the size limit and a device with no end, nesting 100,000 deep, another namespace,
// a credit note, amounts of 400 digits, other encodings) refused with their reason; and
// kalvena --check as the user runs it, in both languages, with its exit status; and a table of
// bills written by PintWriter and read back: the same lines and totals, and a check that agrees.
//
// The official examples are read from the JP PINT kit (PINT_JP_FOLDER); without it those cases
// are skipped, saying so.
#include "core/BillCalc.h"
#include "core/InvoiceCheck.h"
#include "core/PintWriter.h"
#include "core/ReceivedInvoice.h"
#include "core/UblNames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using InvoiceCheck::Finding;
using InvoiceCheck::Item;
using InvoiceCheck::Verdict;
using ReceivedInvoice::Refusal;

// Lets hostile_data() keep a Refusal in a test column and QFETCH take it out again. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(ReceivedInvoice::Refusal)

namespace {

// Passed explicitly wherever a text is compared, so those tests don't depend on the locale they
// run under; how the program picks its language is tested in checkCommand().
constexpr auto kJapanese = InvoiceCheck::Language::Japanese;

// fromStdString reads the bytes as UTF-8, so the core's texts can be compared with the Japanese
// literals here.
QString s(const std::string& text) { return QString::fromStdString(text); }

// The examples' seller number: a placeholder, whose check digit by the rule is 9, not 1.
const QByteArray kExampleNumber = "T1234567890123";
// The check digit worked out: the twelve digits 234567890123, taken from the lowest with weights
// 1, 2, 1, 2 …, give 3+4+1+0+9+16+7+12+5+8+3+4 = 72; 72 mod 9 = 0, and 9 − 0 = 9.
const QByteArray kRightNumber = "T9234567890123";

// The example files of one profile with their full paths, sorted by name so that the rows keep
// their order from run to run. A folder that does not exist gives an empty list, not an error.
QStringList examples(const QString& profile)
{
    // PINT_JP_FOLDER is joined to the literal after it by the preprocessor's string concatenation,
    // so the build must define it as a quoted string.
    const QDir folder(QStringLiteral(PINT_JP_FOLDER "/1.1.3/") + profile + QStringLiteral("/example"));
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

// Judged by the invoice folder alone: an absent kit and an empty one count the same. The data
// functions and the tests both ask it, so that a placeholder row is added exactly when the test
// will skip.
bool haveKit() { return !examples(QStringLiteral("invoice")).isEmpty(); }

// A file that cannot be opened reads as empty bytes. tampered() notices this, since
// withSubtotalTaxChanged() finds no subtotal in empty input and returns nothing, which the test
// refuses.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads and checks in one step. A refused file comes back as a report without findings, so a
// caller that has to tell a refusal from a report passes `refusal`, which is set in either case.
InvoiceCheck::Report checkBytes(const QByteArray& bytes, Refusal* refusal = nullptr)
{
    // The view is given its length, so a NUL byte in the input does not end it early.
    const ReceivedInvoice::Result result = ReceivedInvoice::read(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (refusal)
        *refusal = result.refusal;
    if (result.refusal != Refusal::None)
        return {};
    return InvoiceCheck::check(result.invoice);
}

// Each finding that does not agree, as the list writes it.
QStringList disagreements(const InvoiceCheck::Report& report)
{
    // Missing counts as much as Disagrees, and the report's order is kept. Tests compare the whole
    // list or its size, so a finding nobody expected makes them fail too.
    QStringList found;
    for (const Finding& finding : report.findings)
        if (finding.verdict == Verdict::Disagrees || finding.verdict == Verdict::Missing)
            found << s(InvoiceCheck::findingText(finding, kJapanese));
    return found;
}

// The first match in the report's order, or null if there is none. The pointer leads into the
// report's own findings: keep the report in a variable for as long as the finding is used.
const Finding* find(const InvoiceCheck::Report& report, Item item, Verdict verdict)
{
    for (const Finding& finding : report.findings)
        if (finding.item == item && finding.verdict == verdict)
            return &finding;
    return nullptr;
}

// The first per-rate tax amount (ibt-117) changed by `by` yen.
QByteArray withSubtotalTaxChanged(QByteArray xml, int by)
{
    // The search starts at the first subtotal because the document's total tax is a TaxAmount too
    // and stands before it. Changing the rate's tax alone leaves the stated total as it was, so
    // the two contradict each other.
    const qsizetype subtotal = xml.indexOf("<cac:TaxSubtotal>");
    // Matches whole amounts in any currency, with an optional minus; the "<" right after the
    // digits rules out an amount with decimals. Only the second group, the number, is replaced
    // later.
    const QRegularExpression amount(QStringLiteral("(<cbc:TaxAmount currencyID=\"[A-Z]+\">)(-?[0-9]+)(<)"));
    const QString text = QString::fromUtf8(xml);
    // The offset found above counts bytes, while the regular expression counts UTF-16 units.
    // Decoding the part before the subtotal and taking its length converts one to the other: りんご
    // is 9 bytes but 3 units.
    const QRegularExpressionMatch match = amount.match(text, QString::fromUtf8(xml.left(subtotal)).size());
    if (subtotal < 0 || !match.hasMatch())
        return {};
    QString changed = text;
    // The match's positions belong to `text`, and `changed` is still an equal copy at this point,
    // so they fit. With 349 and +1 the digits become 350, and the tags around them stay as they
    // were.
    changed.replace(match.capturedStart(2), match.capturedLength(2), QString::number(match.captured(2).toLongLong() + by));
    return changed.toUtf8();
}

// The root's start tag with the namespace declarations of the program's own writer names. Tests
// append the content and the end tag themselves; several rows leave the end tag out on purpose.
const QByteArray kInvoiceRoot = "<Invoice " + QByteArray::fromStdString(Ubl::rootDeclarations("Invoice")) + ">";

} // namespace

// Qt Test calls each slot once for every row its _data() partner adds; the two slots without a
// partner, hostileFiles() and anotherRateOnEveryLine(), run once. A new slot needs no registration
// beyond its declaration here, as moc finds it.
class TestReceived : public QObject {
    Q_OBJECT
private slots:
    void examples_data();
    // This name hides the free function examples(profile) inside the class, which is why the data
    // functions call it as ::examples.
    void examples();
    void tampered_data();
    void tampered();
    void registrationNumbers_data();
    void registrationNumbers();
    void figures_data();
    void figures();
    void hostile_data();
    void hostile();
    void hostileFiles();
    void anotherRateOnEveryLine();
    void checkCommand_data();
    void checkCommand();
    void roundTrip_data();
    void roundTrip();
};

// Every official example agrees with Kalvena's figures in every amount. What is flagged is
// explained: the qualified examples carry the placeholder number T1234567890123, whose check
// digit by the rule is 9; the examples of the profile for issuers without a registration number
// are, by that profile, no qualified invoices (their taxes are zero, which agrees).
void TestReceived::examples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("qualified");
    // This row's values are never read: the test skips before it fetches them.
    if (!haveKit())
        QTest::newRow("no kit") << QString() << true; // skipped, saying why
    for (const QString& file : ::examples(QStringLiteral("invoice")))
        QTest::newRow(qPrintable(QFileInfo(file).completeBaseName())) << file << true;
    // The second profile's files carry false, which makes examples() expect the profile itself to
    // be flagged in place of the seller's number.
    for (const QString& file : ::examples(QStringLiteral("ntr-invoice")))
        QTest::newRow(qPrintable(QFileInfo(file).completeBaseName())) << file << false;
}

void TestReceived::examples()
{
    // Has to come before the QFETCH lines, because the placeholder row names no file.
    if (!haveKit())
        QSKIP("the JP PINT kit's examples are not at " PINT_JP_FOLDER);
    QFETCH(QString, file);
    QFETCH(bool, qualified);
    // The reader takes a std::string path, so the name is first turned into the bytes the file
    // system uses.
    const ReceivedInvoice::Result read = ReceivedInvoice::readFile(QFile::encodeName(file).toStdString());
    QCOMPARE(read.refusal, Refusal::None);
    const InvoiceCheck::Report report = InvoiceCheck::check(read.invoice);
    QVERIFY(!read.invoice.lines.empty());
    QCOMPARE(report.nonRegistered, !qualified);

    const QStringList found = disagreements(report);
    if (qualified) {
        // The whole list is compared, so this also proves that nothing else in a qualified example
        // is wrong or missing.
        QCOMPARE(found, QStringList{QStringLiteral("登録番号: 不一致 — T1234567890123（検査数字は 9 のはずです）")});
        QCOMPARE(find(report, Item::Registration, Verdict::Disagrees)->expectedDigit, 9);
    } else {
        QCOMPARE(found.size(), 1);
        QVERIFY(find(report, Item::Profile, Verdict::Disagrees));
        QVERIFY(!find(report, Item::Registration, Verdict::Missing)); // told once, by the profile
    }
    // Every stated figure was computed and agrees: lines, rates, totals.
    int figures = 0;
    for (const Finding& finding : report.findings) {
        // Relies on the order in which Item is declared: whatever comes from LineAmount on is
        // treated as a computed figure, whatever comes before it is passed over. An item added to
        // the enum has to go on the right side of LineAmount.
        if (finding.item < Item::LineAmount)
            continue;
        ++figures;
        QVERIFY2(finding.verdict == Verdict::Agrees, qPrintable(s(InvoiceCheck::findingText(finding, kJapanese))));
        // Stricter than the verdict, which accepts a tax at its floor or at its ceiling: here the
        // stated text and the computed one must be the same.
        QCOMPARE(s(finding.stated), s(finding.computed));
    }
    // Without a minimum the loop would also pass on a report that had no figures at all.
    QVERIFY(figures >= 10);
    QVERIFY(find(report, Item::Payable, Verdict::Agrees));
    QVERIFY(find(report, Item::RateTax, Verdict::Agrees));
}

// The examples with one tax amount off by ¥1 either way, and with the seller's number corrected
// and then one digit changed.
void TestReceived::tampered_data()
{
    QTest::addColumn<QString>("file");
    if (!haveKit())
        QTest::newRow("no kit") << QString(); // skipped, saying why
    // Both profiles go into one list, as the tax amounts are tampered with in the same way in
    // each. What differs, the seller's number, is decided in the test by looking for it in the
    // file.
    for (const QString& file : ::examples(QStringLiteral("invoice")) + ::examples(QStringLiteral("ntr-invoice")))
        QTest::newRow(qPrintable(QFileInfo(file).completeBaseName())) << file;
}

void TestReceived::tampered()
{
    if (!haveKit())
        QSKIP("the JP PINT kit's examples are not at " PINT_JP_FOLDER);
    QFETCH(QString, file);
    const QByteArray original = readAll(file);
    // Both directions are tried, so that an amount too low is caught as well as one too high.
    for (int by : {+1, -1}) {
        const QByteArray changed = withSubtotalTaxChanged(original, by);
        // Empty means that the file could not be read or had no whole tax amount in a subtotal;
        // stopping here keeps that apart from a check that failed to flag the change.
        QVERIFY(!changed.isEmpty());
        // The refusal is not asked for: a refused file would give an empty report, and the search
        // for the rate's tax below would then find nothing and fail the test.
        const InvoiceCheck::Report report = checkBytes(changed);
        // The rate's tax is outside its floor and ceiling (every example's base × rate is whole,
        // or zero tax is required), and the tax total no longer adds up.
        const Finding* rate = find(report, Item::RateTax, Verdict::Disagrees);
        QVERIFY2(rate, qPrintable(disagreements(report).join('\n')));
        QVERIFY(find(report, Item::TaxTotal, Verdict::Disagrees));
        QVERIFY(s(InvoiceCheck::findingText(*rate, kJapanese)).contains(QStringLiteral("不一致 — 記載 ")));
    }
    if (!original.contains(kExampleNumber))
        return; // the examples without a registration number have none to change
    // With its number's check digit right, an official example agrees throughout.
    QByteArray right = original;
    // Replaces every occurrence, so the file stays consistent if the number is written in more
    // than one place.
    right.replace(kExampleNumber, kRightNumber);
    const InvoiceCheck::Report agrees = checkBytes(right);
    QVERIFY2(agrees.agrees(), qPrintable(disagreements(agrees).join('\n')));
    QVERIFY(find(agrees, Item::Registration, Verdict::Agrees));
    // One digit changed, two swapped, the check digit itself: flagged, with the digit the other
    // twelve give. (Swapping a 0 and a 9 is the one typo the rule cannot see: 9 ≡ 0 mod 9.)
    for (const QByteArray& typo : {QByteArray("T9234567890124"), QByteArray("T9234567890132"), QByteArray("T8234567890123")}) {
        // Each typo starts from the untouched file, so the changes do not add up.
        QByteArray wrong = original;
        wrong.replace(kExampleNumber, typo);
        Refusal refusal;
        const InvoiceCheck::Report report = checkBytes(wrong, &refusal);
        // A mistyped number is a finding in a readable invoice, not a reason to refuse the file.
        QCOMPARE(refusal, Refusal::None);
        QCOMPARE(disagreements(report).size(), 1);
        const Finding* number = find(report, Item::Registration, Verdict::Disagrees);
        QVERIFY(number);
        QCOMPARE(number->stated, typo.toStdString());
        // typo[1] is the check digit as typed, after the T. For T9234567890124 the weighted sum is
        // 73, 73 mod 9 = 1, and 8 is expected where 9 was typed. For T8234567890123 the twelve
        // digits are intact, so 9 is expected against the 8.
        QVERIFY(number->expectedDigit != typo[1] - '0');
    }
}

// The corporate number's check digit, on published numbers, as the check of a received
// invoice applies it: 9 − (Σ digits × 1 or 2, from the lowest, mod 9).
void TestReceived::registrationNumbers_data()
{
    QTest::addColumn<QString>("number");
    // The verdict travels as an int, since Refusal is the one enum declared as a metatype here.
    QTest::addColumn<int>("verdict");
    // The digit the other twelve give, or −1 where the number's form is wrong or there is no
    // number, so that no digit can be computed.
    QTest::addColumn<int>("expected");
    // A company's published number, and the worked example of the rule (7123456789012).
    QTest::newRow("published") << "T4011001098993" << int(Verdict::Agrees) << 4;
    // From the lowest digit of 123456789012: 2+2+0+18+8+14+6+10+4+6+2+2 = 74, 74 mod 9 = 2, and 9
    // − 2 = 7.
    QTest::newRow("worked example") << "T7123456789012" << int(Verdict::Agrees) << 7;
    // An 8 and a 9 change places. Neighbours carry different weights, so the sum goes from 59 to
    // 60 and the digit expected from 4 to 3.
    QTest::newRow("two digits swapped") << "T4011001099893" << int(Verdict::Disagrees) << 3;
    // The twelve digits are those of the published number, so 4 is still what they give; only the
    // typed digit is wrong.
    QTest::newRow("check digit off") << "T5011001098993" << int(Verdict::Disagrees) << 4;
    QTest::newRow("no T") << "4011001098993" << int(Verdict::Disagrees) << -1;
    QTest::newRow("12 digits") << "T401100109899" << int(Verdict::Disagrees) << -1;
    // The full-width Ｔ is another character, three bytes in UTF-8, and is not taken for the ASCII
    // letter. Like the two rows above, it is a number in the wrong form and so Disagrees; Missing
    // is kept for no number at all.
    QTest::newRow("full-width") << "Ｔ4011001098993" << int(Verdict::Disagrees) << -1;
    QTest::newRow("none") << "" << int(Verdict::Missing) << -1;
}

void TestReceived::registrationNumbers()
{
    QFETCH(QString, number);
    QFETCH(int, verdict);
    QFETCH(int, expected);
    // Built by hand without any XML. Its other items are left empty, and whatever the check says
    // of them is ignored, as the loop below looks at the registration number alone.
    ReceivedInvoice::Invoice invoice;
    // The profile decides whether a number is demanded: under the one for unregistered issuers the
    // check speaks of the profile, not of a missing number, as examples() shows.
    invoice.customizationId = ReceivedInvoice::kQualifiedProfile;
    invoice.seller.taxId = number.toStdString();
    const InvoiceCheck::Report report = InvoiceCheck::check(invoice);
    // Searched without find(), because that needs the verdict in advance and the verdict is what
    // is being tested.
    const Finding* found = nullptr;
    for (const Finding& finding : report.findings)
        if (finding.item == Item::Registration)
            found = &finding;
    QVERIFY(found);
    QCOMPARE(int(found->verdict), verdict);
    QCOMPARE(found->expectedDigit, expected);
}

// The figures of a small invoice of Kalvena's own making, one figure wrong at a time: the tax at
// the floor and the ceiling agrees, a yen past either does not; decimal quantities, a price per
// base quantity, a negative line, an 8 % line, a line without a rate, items missing.
void TestReceived::figures_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("subtotals");
    QTest::addColumn<QByteArray>("totals");
    // The names of the items flagged, in the report's order. The rows change one stated figure and
    // keep those that follow from it consistent, so that a mistake shows up where it was made and
    // not further down.
    QTest::addColumn<QStringList>("flagged");

    const QByteArray tenLine = "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity>3</cbc:InvoicedQuantity>"
                               "<cbc:LineExtensionAmount currencyID=\"JPY\">3491</cbc:LineExtensionAmount>"
                               "<cac:Item><cbc:Name>りんご</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
                               "<cbc:Percent>10</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item>"
                               "<cac:Price><cbc:PriceAmount currencyID=\"JPY\">1163.5</cbc:PriceAmount></cac:Price>"
                               "</cac:InvoiceLine>";
    // One rate's group as UBL writes it: the amount taxed, the tax on it, and the category with
    // its rate.
    auto subtotal = [](const char* taxable, const char* tax, const char* code, const char* percent) {
        return QByteArray("<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"JPY\">") + taxable +
               "</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"JPY\">" + tax +
               "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>" + code + "</cbc:ID>" +
               (percent ? QByteArray("<cbc:Percent>") + percent + "</cbc:Percent>" : QByteArray()) +
               "</cac:TaxCategory></cac:TaxSubtotal>";
    };
    // %SUBTOTALS% marks where figures() puts the row's subtotals, which belong inside TaxTotal
    // after the total amount. `inclusive` is written twice, as the total with tax and as the
    // amount payable, so a wrong total does not also make the payable amount disagree with it.
    auto totals = [](const char* lines, const char* tax, const char* exclusive, const char* inclusive) {
        return QByteArray("<cac:TaxTotal><cbc:TaxAmount currencyID=\"JPY\">") + tax + "</cbc:TaxAmount>" + "%SUBTOTALS%" +
               "</cac:TaxTotal><cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"JPY\">" + lines +
               "</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount currencyID=\"JPY\">" + exclusive +
               "</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID=\"JPY\">" + inclusive +
               "</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID=\"JPY\">" + inclusive +
               "</cbc:PayableAmount></cac:LegalMonetaryTotal>";
    };
    // 3 × 1163.5 = 3490.5: ¥3,490 or ¥3,491 agree. 3491 × 10 % = 349.1: ¥349 or ¥350.
    QTest::newRow("tax truncated") << tenLine << subtotal("3491", "349", "S", "10") << totals("3491", "349", "3491", "3840")
                                   << QStringList{};
    // 350 is the ceiling of 349.1, and the total follows it: 3491 + 350 = 3841.
    QTest::newRow("tax rounded up") << tenLine << subtotal("3491", "350", "S", "10") << totals("3491", "350", "3491", "3841")
                                    << QStringList{};
    // The floor is 349, so 348 is flagged. The tax total and the total with tax (3491 + 348 =
    // 3839) use the same wrong figure and therefore agree with it.
    QTest::newRow("tax a yen under the floor") << tenLine << subtotal("3491", "348", "S", "10")
                                               << totals("3491", "348", "3491", "3839") << QStringList{"10% (S) の消費税額"};
    // One past the ceiling of 350; again 3491 + 351 = 3842 keeps the rest in agreement.
    QTest::newRow("tax a yen over the ceiling") << tenLine << subtotal("3491", "351", "S", "10")
                                                << totals("3491", "351", "3491", "3842") << QStringList{"10% (S) の消費税額"};
    // 3492 is past both values that 3490.5 allows. Everything after it is built on 3492: the tax
    // of 349.2 may be 349, and 3492 + 349 = 3841, so the line alone is flagged.
    QTest::newRow("line amount two yen off") << QByteArray(tenLine).replace(">3491<", ">3492<")
                                             << subtotal("3492", "349", "S", "10") << totals("3492", "349", "3492", "3841")
                                             << QStringList{"明細 1「りんご」の金額"};
    // The lines at 10% add up to 3491, not 3490. The tax of 349 fits either base (349.0 or 349.1),
    // so it is not flagged as well.
    QTest::newRow("taxable amount not the lines'") << tenLine << subtotal("3490", "349", "S", "10")
                                                   << totals("3491", "349", "3491", "3840") << QStringList{"10% (S) 対象の合計"};
    // 3491 + 349 is 3840, and 3841 is stated.
    QTest::newRow("total with tax not adding up") << tenLine << subtotal("3491", "349", "S", "10")
                                                  << totals("3491", "349", "3491", "3841")
                                                  << QStringList{"合計（税込）"};
    // The one rate has a tax of 349, but the total says 350. The total with tax is made from the
    // stated 350 (3491 + 350 = 3841), which leaves the tax total as the one disagreement.
    QTest::newRow("tax total not the rates'") << tenLine << subtotal("3491", "349", "S", "10")
                                              << totals("3491", "350", "3491", "3841") << QStringList{"消費税額の合計"};
    // The lines add up to 3491. The amount without tax repeats the stated 3490, and 3490 + 349 =
    // 3839, so neither is flagged.
    QTest::newRow("sum of lines wrong") << tenLine << subtotal("3491", "349", "S", "10")
                                        << totals("3490", "349", "3490", "3839") << QStringList{"明細の合計"};
    // The price is for a base quantity of 2, and the quantity is negative with a decimal. Together
    // with the first line the totals of the next row are 3491 − 325 = 3166, 349 − 26 = 323 and
    // 3166 + 323 = 3489.
    const QByteArray reducedReturn =
        "<cac:InvoiceLine><cbc:ID>2</cbc:ID><cbc:InvoicedQuantity>-2.5</cbc:InvoicedQuantity>"
        "<cbc:LineExtensionAmount currencyID=\"JPY\">-325</cbc:LineExtensionAmount>"
        "<cac:Item><cbc:Name>牛乳</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>AA</cbc:ID>"
        "<cbc:Percent>8</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item>"
        "<cac:Price><cbc:PriceAmount currencyID=\"JPY\">260</cbc:PriceAmount><cbc:BaseQuantity>2</cbc:BaseQuantity></cac:Price>"
        "</cac:InvoiceLine>";
    // -2.5 × 260 / 2 = -325; × 8 % = -26 exactly.
    QTest::newRow("a reduced-rate return") << tenLine + reducedReturn
                                           << subtotal("3491", "349", "S", "10") + subtotal("-325", "-26", "AA", "8")
                                           << totals("3166", "323", "3166", "3489") << QStringList{};
    // The 8% line has no subtotal to answer to, so both of that rate's figures are flagged. The
    // totals are consistent with the one subtotal given: tax 349, and 3166 + 349 = 3515.
    QTest::newRow("a rate without its subtotal") << tenLine + reducedReturn << subtotal("3491", "349", "S", "10")
                                                 << totals("3166", "349", "3166", "3515")
                                                 << QStringList{"8% (AA) 対象の合計", "8% (AA) の消費税額"};
    // Without its rate the line forms a group of its own, labelled plain S, for which no subtotal
    // is stated. The stated 10% subtotal in turn has no lines left. That makes two findings for
    // each group, after the two for the line itself.
    QTest::newRow("a line without name or rate")
        << QByteArray(tenLine).replace("<cbc:Name>りんご</cbc:Name>", "").replace("<cbc:Percent>10</cbc:Percent>", "")
        << subtotal("3491", "349", "S", "10") << totals("3491", "349", "3491", "3840")
        << QStringList{"明細 1 の品名", "明細 1 の税率", "S 対象の合計", "S の消費税額", "10% (S) 対象の合計",
                       "10% (S) の消費税額"};
}

void TestReceived::figures()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, subtotals);
    QFETCH(QByteArray, totals);
    QFETCH(QStringList, flagged);
    // A complete invoice around the row's fragments: number, dates, currency, a seller with a
    // valid registration number and a buyer are all there, so nothing is flagged except what the
    // row brings in. The buyer's name holds a numeric character reference and &amp; to be decoded.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + kInvoiceRoot +
                           "<cbc:CustomizationID>urn:peppol:pint:billing-1@jp-1</cbc:CustomizationID>"
                           "<cbc:ID>A-1</cbc:ID><cbc:IssueDate>2026-12-21</cbc:IssueDate>"
                           "<cbc:DocumentCurrencyCode>JPY</cbc:DocumentCurrencyCode>"
                           "<cac:InvoicePeriod><cbc:StartDate>2026-12-01</cbc:StartDate><cbc:EndDate>2026-12-20</cbc:EndDate></cac:InvoicePeriod>"
                           "<cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>T4011001098993</cbc:CompanyID>"
                           "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity>"
                           "<cbc:RegistrationName>カルベナ商店</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>"
                           "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>&#x682A;式会社 &amp; 物産"
                           "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>" +
                           QByteArray(totals).replace("%SUBTOTALS%", subtotals) + lines + "</Invoice>";
    Refusal refusal;
    const InvoiceCheck::Report report = checkBytes(xml, &refusal);
    QCOMPARE(refusal, Refusal::None);
    QStringList items;
    // Takes the item's name and not the finding's full text, so rows need to list only what is
    // flagged and in which order.
    for (const Finding& finding : report.findings)
        if (finding.verdict == Verdict::Disagrees || finding.verdict == Verdict::Missing)
            items << s(InvoiceCheck::itemText(finding, kJapanese));
    QCOMPARE(items, flagged);
    // The recipient's name with its references decoded, the period as the date of the deal.
    QCOMPARE(s(find(report, Item::Recipient, Verdict::Agrees)->stated), QStringLiteral("株式会社 & 物産"));
    // A period with both ends is stated as one text, start〜end.
    QCOMPARE(s(find(report, Item::DealDate, Verdict::Agrees)->stated), QStringLiteral("2026-12-01〜2026-12-20"));
}

// Hostile files, made here: each refused as a whole, with its reason, nothing of it kept.
void TestReceived::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Refusal>("refusal");
    // Tells apart cases that share a Refusal, such as too many attributes and too many namespaces,
    // both TooMany.
    QTest::addColumn<QString>("says"); // part of the Japanese message

    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [\n<!ENTITY lol \"lol\">\n";
    // Each level refers ten times to the one before it, and the first to &lol; itself. Expanded,
    // &lol9; would be 10⁹ times "lol", some 3 GB out of a file of about a kilobyte.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n" + kInvoiceRoot + "<cbc:Note>&lol9;</cbc:Note></Invoice>";
    QTest::newRow("billion laughs") << laughs << Refusal::Doctype << "DOCTYPE";
    QTest::newRow("external entity")
        << "<?xml version=\"1.0\"?><!DOCTYPE Invoice [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + kInvoiceRoot +
               "<cbc:Note>&x;</cbc:Note></Invoice>"
        << Refusal::Doctype << "外部の実体は開きません";
    // Refused for the declaration itself, so the result is the same whether or not anything
    // answers at that address.
    QTest::newRow("external DTD") << "<!DOCTYPE Invoice SYSTEM \"http://127.0.0.1:9/invoice.dtd\">" + kInvoiceRoot +
                                         "</Invoice>"
                                  << Refusal::Doctype << "DTD";
    // A DOCTYPE may stand only before the root, yet here too the reason given is the declaration
    // and not malformed XML.
    QTest::newRow("DTD inside the root") << kInvoiceRoot + "<!DOCTYPE x></Invoice>" << Refusal::Doctype << "DOCTYPE";
    // There is no DOCTYPE here, so the reference itself is what is refused. The references
    // figures() uses, &amp; and a numeric one, are accepted.
    QTest::newRow("undeclared entity") << kInvoiceRoot + "<cbc:Note>&lol;</cbc:Note></Invoice>" << Refusal::Entity
                                       << "実体は展開しません";
    // None of these elements is closed, but the depth limit of 256 is met long before the end of
    // the input, so the reason is TooDeep and not Malformed.
    QTest::newRow("nesting 100,000 deep") << kInvoiceRoot + QByteArray("<cbc:Note>").repeated(100000) << Refusal::TooDeep
                                          << "256 段まで";
    QByteArray attributes = "<cbc:Note";
    // The names differ (a0, a1, …), so the count is what is refused and not a repeated attribute.
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    QTest::newRow("100,000 attributes") << kInvoiceRoot + attributes + "/></Invoice>" << Refusal::TooMany << "64 個まで";
    QByteArray declarations = kInvoiceRoot;
    // 20 nested elements with 10 declarations each. One element stays well under the 64 attributes
    // allowed and the nesting well under 256, so only the sum of declarations in scope can be the
    // reason. The prefixes run from p0 to p199 without a repeat.
    for (int depth = 0; depth < 20; ++depth) {
        declarations += "<cbc:Note";
        for (int i = 0; i < 10; ++i)
            declarations += " xmlns:p" + QByteArray::number(depth * 10 + i) + "=\"urn:p\"";
        declarations += ">";
    }
    QTest::newRow("200 namespaces in scope") << declarations << Refusal::TooMany << "名前空間の宣言が多すぎます";
    QTest::newRow("wrong namespace") << QByteArray("<Invoice xmlns=\"urn:example:not-ubl\"><ID>1</ID></Invoice>")
                                     << Refusal::WrongNamespace << "名前空間: urn:example:not-ubl";
    QTest::newRow("no namespace") << QByteArray("<Invoice/>") << Refusal::WrongNamespace << "名前空間";
    // The namespace is the right one for a credit note, so the document is recognised and gets a
    // reason of its own instead of WrongNamespace.
    QTest::newRow("credit note")
        << QByteArray("<CreditNote xmlns=\"" + QByteArray::fromStdString(Ubl::documentNamespace("CreditNote")) + "\"/>")
        << Refusal::CreditNote << "クレジットノート";
    // A UBL document that is neither an invoice nor a credit note; the message names it by its
    // root.
    QTest::newRow("another UBL document")
        << QByteArray("<Order xmlns=\"" + QByteArray::fromStdString(Ubl::documentNamespace("Order")) + "\"/>") << Refusal::NotInvoice
        << "UBL の Order";
    QTest::newRow("amount of 400 digits")
        << kInvoiceRoot + "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"JPY\">" + QByteArray(400, '9') +
               "</cbc:PayableAmount></cac:LegalMonetaryTotal></Invoice>"
        << Refusal::AmountTooLong << "桁が多すぎます（整数部 18 桁";
    // The value is simply zero, but the digits are counted as written, so leading zeros do not get
    // round the limit.
    QTest::newRow("amount of 400 zeros")
        << kInvoiceRoot + "<cac:TaxTotal><cbc:TaxAmount currencyID=\"JPY\">" + QByteArray(400, '0') +
               "</cbc:TaxAmount></cac:TaxTotal></Invoice>"
        << Refusal::AmountTooLong << "桁が多すぎます";
    QTest::newRow("fraction of 400 digits")
        << kInvoiceRoot + "<cac:InvoiceLine><cbc:InvoicedQuantity>1." + QByteArray(400, '3') +
               "</cbc:InvoicedQuantity></cac:InvoiceLine></Invoice>"
        << Refusal::AmountTooLong << "小数部 10 桁まで";
    // An exponent would make a huge number out of a few characters. Only plain decimals are read,
    // and the message quotes the text as it stood.
    QTest::newRow("amount with an exponent")
        << kInvoiceRoot + "<cac:LegalMonetaryTotal><cbc:PayableAmount>1E+400</cbc:PayableAmount></cac:LegalMonetaryTotal></Invoice>"
        << Refusal::BadAmount << "「1E+400」が数ではありません";
    // The length is given because the literal contains NUL bytes; without it QByteArray would stop
    // at the first.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0I\0", 6) << Refusal::NotUtf8 << "UTF-8";
    // The bytes are plain ASCII and would pass as UTF-8: the declared encoding is what is refused.
    QTest::newRow("Shift_JIS declared") << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + kInvoiceRoot + "</Invoice>"
                                        << Refusal::NotUtf8 << "UTF-8";
    // 0x93 is a continuation byte in UTF-8 and cannot begin a character. Nothing is declared here,
    // so the bytes themselves have to be checked.
    QTest::newRow("bytes that are not UTF-8") << kInvoiceRoot + "<cbc:Note>\x93\xfa\x96\x7b</cbc:Note></Invoice>"
                                              << Refusal::NotUtf8 << "UTF-8";
    QTest::newRow("unclosed") << kInvoiceRoot + "<cbc:ID>1</cbc:ID>" << Refusal::Malformed << "XML として正しくありません";
    // The local names are the same and only the prefix differs; the message also gives the line,
    // here the first.
    QTest::newRow("tags crossed") << kInvoiceRoot + "<cbc:ID>1</cac:ID></Invoice>" << Refusal::Malformed << "1 行目";
    // A prefix that was never declared is an XML error, so this is Malformed, unlike the root
    // without any namespace above.
    QTest::newRow("unbound prefix") << QByteArray("<x:Invoice/>") << Refusal::Malformed << "正しくありません";
    QTest::newRow("two roots") << kInvoiceRoot + "</Invoice><Invoice/>" << Refusal::Malformed << "正しくありません";
    QTest::newRow("empty") << QByteArray() << Refusal::Malformed << "正しくありません";
    // Made with an explicit length, as the NUL would otherwise end the literal and the row would
    // be a good, empty invoice.
    QTest::newRow("a NUL byte") << kInvoiceRoot + QByteArray("\0", 1) + "</Invoice>" << Refusal::NotUtf8 << "UTF-8";
}

void TestReceived::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Refusal, refusal);
    QFETCH(QString, says);
    QElapsedTimer timer;
    timer.start();
    const ReceivedInvoice::Result result = ReceivedInvoice::read(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(result.refusal, refusal);
    // A refusal must leave no half-read invoice behind, even when the fault comes after content
    // that was already parsed.
    QVERIFY(result.invoice.lines.empty() && result.invoice.id.empty());
    const QString message = s(InvoiceCheck::refusalText(result, kJapanese));
    QVERIFY2(message.contains(says), qPrintable(message));
    // The rows give only the Japanese wording; for English it is enough that every reason has a
    // text.
    QVERIFY(!s(InvoiceCheck::refusalText(result, InvoiceCheck::Language::English)).isEmpty());
}

// Files on disk: one past the size limit (sparse: the reader refuses it by its size and reads
// none of it), a device with no end (read no further than the limit), a DTD naming a FIFO
// (opening it would block for good: it is never opened), a file that cannot be read.
void TestReceived::hostileFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString large = folder.filePath(QStringLiteral("large.xml"));
    {
        // The inner block closes the file, and so writes out its buffer, before the reader opens
        // it.
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kInvoiceRoot);
        // Growing the file leaves a hole, so 100 MiB, twice the limit, take up next to no disk
        // where the file system supports it.
        QVERIFY(file.resize(100ll * 1024 * 1024));
    }
    ReceivedInvoice::Result result = ReceivedInvoice::readFile(large.toStdString());
    QCOMPARE(result.refusal, Refusal::TooLarge);
    QVERIFY(s(InvoiceCheck::refusalText(result, kJapanese)).contains(QStringLiteral("50 MiB まで")));
    QVERIFY(s(InvoiceCheck::refusalText(result, InvoiceCheck::Language::English)).contains(QStringLiteral("at most 50 MiB")));

    // A device reports no useful size, so the limit has to hold for the bytes actually read as
    // well. The content is all NULs, yet the answer is TooLarge: the size is decided before the
    // text is looked at.
    result = ReceivedInvoice::readFile("/dev/zero");
    QCOMPARE(result.refusal, Refusal::TooLarge);

    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("invoice.dtd")));
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here:
    // a reader that followed the DTD's address would hang.
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    const QString withDtd = folder.filePath(QStringLiteral("dtd.xml"));
    {
        QFile file(withDtd);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE Invoice SYSTEM \"" + fifo + "\">" + kInvoiceRoot + "</Invoice>");
    }
    result = ReceivedInvoice::readFile(withDtd.toStdString());
    QCOMPARE(result.refusal, Refusal::Doctype);
    // Nobody holds the FIFO open for reading: a writer that does not wait is refused.
    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    // POSIX lets a non-blocking open for writing fail with ENXIO when no process has the FIFO open
    // for reading, which is the proof wanted here.
    QCOMPARE(writer, -1);
    QCOMPARE(errno, ENXIO);

    result = ReceivedInvoice::readFile(folder.filePath(QStringLiteral("missing.xml")).toStdString());
    QCOMPARE(result.refusal, Refusal::CannotOpen);
}

// 100,000 lines, each of another rate (a file of 22 MB): each rate is its own group, with its
// own taxable amount and tax, and a rate written two ways (10, 10.000) is one group.
void TestReceived::anotherRateOnEveryLine()
{
    constexpr int kLines = 100000;
    QByteArray xml = kInvoiceRoot + "<cbc:CustomizationID>urn:peppol:pint:billing-1@jp-1</cbc:CustomizationID>";
    // The rates are 1.0000001, 1.0000011, 1.0000021 and so on: the counter padded to six digits,
    // then a 1. That last 1 means no rate ends in zeros, so no two of them are the same number,
    // and seven decimals stay within the ten allowed. A search through all groups for each line
    // would take about five billion comparisons.
    for (int i = 0; i < kLines; ++i)
        xml += "<cac:InvoiceLine><cbc:InvoicedQuantity>1</cbc:InvoicedQuantity><cbc:LineExtensionAmount>100"
               "</cbc:LineExtensionAmount><cac:Item><cbc:Name>x</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
               "<cbc:Percent>1." + QByteArray::number(i).rightJustified(6, '0') + "1</cbc:Percent></cac:ClassifiedTaxCategory>"
               "</cac:Item><cac:Price><cbc:PriceAmount>100</cbc:PriceAmount></cac:Price></cac:InvoiceLine>";
    // Two more lines at 10 %, written two ways.
    for (const char* percent : {"10", "10.000"})
        xml += QByteArray("<cac:InvoiceLine><cbc:InvoicedQuantity>1</cbc:InvoicedQuantity><cbc:LineExtensionAmount>100"
                          "</cbc:LineExtensionAmount><cac:Item><cbc:Name>y</cbc:Name><cac:ClassifiedTaxCategory>"
                          "<cbc:ID>S</cbc:ID><cbc:Percent>") + percent +
               "</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount>100</cbc:PriceAmount>"
               "</cac:Price></cac:InvoiceLine>";
    xml += "</Invoice>";
    Refusal refusal;
    const InvoiceCheck::Report report = checkBytes(xml, &refusal);
    QCOMPARE(refusal, Refusal::None);
    // The file states no subtotals, so every base found here comes from a group the check formed
    // out of the lines.
    int bases = 0;
    const Finding* ten = nullptr;
    for (const Finding& finding : report.findings)
        if (finding.item == Item::RateBase) {
            ++bases;
            if (finding.label == "10% (S)")
                ten = &finding;
        }
    // One group for each of the 100,000 rates, and one for 10 and 10.000 together, which appear
    // under the label 10% (S).
    QCOMPARE(bases, kLines + 1);
    QVERIFY(ten);
    QCOMPARE(ten->computed, std::string("\u00A5200"));
}

// kalvena --check as the user runs it, with no display: the list on standard output, a refusal
// on standard error, the exit status, each language; on an invoice Kalvena wrote, and on the
// official example where the kit is.
void TestReceived::checkCommand_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // a line of standard output
    // Also decides which way a row is tested: a text here means a refusal and an empty standard
    // output. Its %1 stands for the file's path, known only once checkCommand() has written the
    // file.
    QTest::addColumn<QString>("err");  // standard error, whole (empty: nothing)

    // An invoice of Kalvena's own writing, and the same with its tax a yen off.
    BillCalc::Bill bill;
    // 120 × 3 = 360 at the standard rate of 10%, a tax of 36; the row that is a yen off therefore
    // states ¥37 against ¥36.
    bill.assign({{"りんご", "120", "3", BillCalc::Category::Hyojun}, {"牛乳", "198", "2", BillCalc::Category::Keigen}});
    Invoice::Document paper;
    paper.issued = paper.dealFrom = {2026, 12, 20};
    paper.recipient = "株式会社 山田商店";
    paper.issuer = {"かるべな商店", kRightNumber.toStdString(), "", "", ""};
    const PintWriter::Written written = PintWriter::write(bill, paper, {"0188:3210987654321", "", std::nullopt});
    // On failure this returns from the data function, so no row is added from an empty document.
    QVERIFY2(written.ok(), written.refusal.c_str());
    const QByteArray own = QByteArray::fromStdString(written.xml);
    // The number of items in the success message is taken from the check itself, so the row does
    // not have to be rewritten when the check gains an item.
    const std::size_t checks = checkBytes(own).findings.size();
    QTest::newRow("Kalvena's own, all agree") << "ja_JP.UTF-8" << own << 0
                                              << QStringLiteral("%1 項目を検算しました。すべて一致します。").arg(checks) << QString();
    QTest::newRow("Kalvena's own, a tax off by a yen")
        << "C.UTF-8" << withSubtotalTaxChanged(own, 1) << 1 << "  10% (S): tax: DISAGREES — stated ¥37, computed ¥36" << QString();
    QTest::newRow("a credit note") << "ja_JP.UTF-8"
                                   << QByteArray("<CreditNote xmlns=\"" + QByteArray::fromStdString(Ubl::documentNamespace("CreditNote")) + "\"/>")
                                   << 1 << QString()
                                   << "kalvena: %1: クレジットノート（CreditNote）です。請求書（Invoice）ではありません。\n";
    // The root is no invoice either, but the DOCTYPE comes first in the file and is the reason
    // given.
    QTest::newRow("billion laughs, English")
        << "C" << QByteArray("<!DOCTYPE a [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><a>&b;</a>") << 1 << QString()
        << "kalvena: %1: the file has a document type declaration (DOCTYPE), which is never read: no DTD or external "
           "entity is opened\n";
    // The rows above need no kit and run everywhere; those below read an official example.
    if (!haveKit())
        return;
    const QByteArray example = readAll(QStringLiteral(PINT_JP_FOLDER "/1.1.3/invoice/example/Japan PINT Invoice UBL Example.xml"));
    QByteArray right = example;
    right.replace(kExampleNumber, kRightNumber);
    QTest::newRow("an example, Japanese") << "ja_JP.UTF-8" << example << 1
                                          << "  登録番号: 不一致 — T1234567890123（検査数字は 9 のはずです）" << QString();
    QTest::newRow("an example, English") << "C.UTF-8" << example << 1
                                         << "  Registration number: DISAGREES — T1234567890123: the check digit should be 9"
                                         << QString();
    // Unlike the row for the program's own invoice, this one fixes the count: a check that
    // silently left items out would still say that all agree, but not with 20.
    QTest::newRow("all agree") << "ja_JP.UTF-8" << right << 0 << "20 項目を検算しました。すべて一致します。" << QString();
    QTest::newRow("a tax off by a yen") << "C.UTF-8" << withSubtotalTaxChanged(right, 1) << 1
                                        << "  10% (S): tax: DISAGREES — stated ¥26,001, computed ¥26,000" << QString();
}

void TestReceived::checkCommand()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir folder;
    // A Japanese file name, which has to come through the command line and back in the error
    // message intact, under LANG=C too.
    const QString file = folder.filePath(QStringLiteral("受け取った請求書.xml"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES take precedence over LANG, so either one, inherited from whoever runs
    // the tests, would override the row's locale.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.insert(QStringLiteral("LANG"), locale);
    // Without a display or a chosen platform plugin the program must do its check without opening
    // any window system. QT_QPA_PLATFORM goes too, since an inherited "offscreen" would hide that
    // it had tried.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KALVENA_PROGRAM), {QStringLiteral("--check"), file});
    // Also false when the program could not be started at all.
    QVERIFY(program.waitForFinished(60000));
    // Asked first, because the exit code means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    if (err.isEmpty()) {
        // One whole line must match, its indentation included; the other lines of the list are
        // left free.
        QVERIFY2(output.split(QLatin1Char('\n')).contains(out), qPrintable(output));
        QCOMPARE(errors, QString());
    } else {
        // A refused file prints no part of a list, so a script reading standard output gets
        // nothing it could mistake for a result.
        QCOMPARE(output, QString());
        QCOMPARE(errors, err.arg(file));
    }
}

// Bills written as e-invoices by the writer, then read back by the reader: the same lines,
// allowances, subtotals and totals, and Kalvena's own check agrees with every figure. The
// writer's 税込 mapping (an allowance of the tax included, a rounding amount) comes back as it
// went out.
void TestReceived::roundTrip_data()
{
    QTest::addColumn<QString>("lines"); // "name|price|quantity|rate; …", rate 10, 8 or -
    QTest::addColumn<int>("prices");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("registration");
    QTest::addColumn<bool>("correction");
    // The enums are carried as ints in the columns, and roundTrip() casts them back.
    const int zeinuki = int(BillCalc::Prices::Zeinuki), zeikomi = int(BillCalc::Prices::Zeikomi);
    const int kirisute = int(BillCalc::Rounding::Kirisute), shishagonyu = int(BillCalc::Rounding::Shishagonyu),
              kiriage = int(BillCalc::Rounding::Kiriage);
    QTest::newRow("税抜, 10 %, 8 % and 対象外, a discount") << "デスクチェア|50000|5|10; 値引き|-1000|1|10; 米|1980|3|8; 切手|84|10|-"
                                                    << zeinuki << kirisute << QString::fromLatin1(kRightNumber) << false;
    // The amounts are fractions, 123.4 × 2.5 = 308.5 and 98 × 0.75 = 73.5, so the rounding chosen
    // matters for the lines and not only for the tax.
    QTest::newRow("税抜, decimal quantities, rounded up") << "電線|123.4|2.5|10; 砂糖|98|0.75|8" << zeinuki << kiriage
                                                     << QString::fromLatin1(kRightNumber) << false;
    // Both rates add up to less than nothing, −2,000 and −500, so signs have to survive in the
    // lines, the subtotals and the totals.
    QTest::newRow("税抜, a refund") << "返品|1000|-2|10; 返品 食品|500|-1|8" << zeinuki << shishagonyu
                                 << QString::fromLatin1(kRightNumber) << false;
    // The tax contained is 12 × 10 / 110 = 1.09… and 1 × 8 / 108 = 0.07…, so rounding up weighs
    // heavily against such small amounts.
    QTest::newRow("税込, rounded up, a rounding amount") << "品|12|1|10; 飴|1|1|8" << zeikomi << kiriage
                                                    << QString::fromLatin1(kRightNumber) << false;
    // The discount shares the 10% rate with the magazine: 880 − 100 = 780, which contains a tax of
    // 70.9…, while 540 × 3 = 1,620 contains exactly 120 at 8%.
    QTest::newRow("税込, mixed, rounded half up") << "弁当|540|3|8; 雑誌|880|1|10; 割引|-100|1|10; 印紙|200|1|-" << zeikomi
                                             << shishagonyu << QString::fromLatin1(kRightNumber) << false;
    QTest::newRow("a correction") << "修理|1000|3|10; 部品|500|2|10" << zeinuki << kirisute << QString::fromLatin1(kRightNumber)
                                  << true;
    QTest::newRow("no registration number") << "作業|1100|1|10; 野菜|1080|2|8" << zeikomi << kirisute << QString() << false;
}

// Maps the bill to an e-invoice document, writes that as XML, reads the XML and turns it back into
// the same document type, so the two can be compared field by field. Mapping and writing are
// called separately, and not through write(), because the mapped document is needed for the
// comparison.
void TestReceived::roundTrip()
{
    QFETCH(QString, lines);
    QFETCH(int, prices);
    QFETCH(int, rounding);
    QFETCH(QString, registration);
    QFETCH(bool, correction);
    std::vector<BillCalc::Line> billLines;
    // Entries are separated by "; ", so each is trimmed of its leading space. Names must not
    // contain ; or |, and every entry needs all four fields, as they are taken by index.
    for (const QString& entry : lines.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = entry.trimmed().split(QLatin1Char('|'));
        // Any rate other than 8 or - is taken as the standard one.
        const BillCalc::Category category = f[3] == QLatin1String("8")   ? BillCalc::Category::Keigen
                                            : f[3] == QLatin1String("-") ? BillCalc::Category::Taishogai
                                                                         : BillCalc::Category::Hyojun;
        billLines.push_back({f[0].toStdString(), f[1].toStdString(), f[2].toStdString(), category});
    }
    BillCalc::Bill bill;
    bill.setPrices(BillCalc::Prices(prices));
    bill.setRounding(BillCalc::Rounding(rounding));
    bill.assign(std::move(billLines));
    Invoice::Document paper;
    paper.number = 42;
    paper.issued = {2026, 12, 20};
    paper.dealFrom = {2026, 12, 1};
    paper.dealTo = Invoice::Date{2026, 12, 15};
    // The <, > and & have to be escaped by the writer and decoded by the reader; the comparison of
    // the buyer's name below would show either going wrong.
    paper.recipient = "株式会社 山田商店 <本店> & 支店";
    paper.issuer = {"有限会社 ケイ・アンド・エム", registration.toStdString(), "東京都千代田区", "03-1234-5678", ""};
    // The second text is given only for an issuer without a registration number; otherwise it
    // stays empty.
    PintWriter::Options options{"0188:3210987654321", registration.isEmpty() ? "0188:1234567890123" : "", std::nullopt};
    if (correction)
        options.replaces = EInvoice::Reference{"000041", {2026, 12, 10}};

    const PintWriter::Mapped mapped = PintWriter::fromBill(bill, paper, options);
    QVERIFY2(mapped.document, qPrintable(s(mapped.refusal)));
    // A reference into `mapped`, which has to live until the end of the test.
    const EInvoice::Document& sent = *mapped.document;
    const std::string xml = PintWriter::toXml(sent);
    const ReceivedInvoice::Result read = ReceivedInvoice::read(xml);
    QCOMPARE(read.refusal, Refusal::None);
    const std::optional<EInvoice::Document> back = ReceivedInvoice::document(read.invoice);
    QVERIFY(back);

    QCOMPARE(back->profile, sent.profile);
    QCOMPARE(back->number, sent.number);
    QVERIFY(back->issued == sent.issued && back->periodStart == sent.periodStart && back->periodEnd == sent.periodEnd);
    QCOMPARE(back->seller.name, sent.seller.name);
    QCOMPARE(back->seller.registration, sent.seller.registration);
    QCOMPARE(back->buyer.name, sent.buyer.name);
    // Checked both ways: the reference to the replaced invoice must come back when it was sent,
    // and must not appear when it was not.
    QCOMPARE(back->replaces.has_value(), correction);
    if (correction)
        QCOMPARE(back->replaces->number, sent.replaces->number);
    // Compared before the loop, which indexes both lists: a difference ends the test here and
    // keeps the loop within bounds.
    QCOMPARE(back->lines.size(), sent.lines.size());
    for (std::size_t i = 0; i < sent.lines.size(); ++i) {
        const EInvoice::Line &a = back->lines[i], &b = sent.lines[i];
        QCOMPARE(a.id, b.id);
        QCOMPARE(a.name, b.name);
        // Numbers are compared as values by their own operator; plain() is there to show what came
        // back if they differ.
        QVERIFY2(a.quantity == b.quantity && a.price == b.price && a.amount == b.amount,
                 qPrintable(s(a.quantity.plain() + " " + a.price.plain() + " " + a.amount.plain())));
        QCOMPARE(int(a.tax), int(b.tax));
        QCOMPARE(a.percent, b.percent);
    }
    QCOMPARE(back->allowanceCharges.size(), sent.allowanceCharges.size());
    for (std::size_t i = 0; i < sent.allowanceCharges.size(); ++i) {
        const EInvoice::AllowanceCharge &a = back->allowanceCharges[i], &b = sent.allowanceCharges[i];
        QVERIFY(a.charge == b.charge && a.amount == b.amount && a.tax == b.tax && a.percent == b.percent);
    }
    // Subtotals are compared position by position, so their order has to survive as well as their
    // figures.
    QCOMPARE(back->subtotals.size(), sent.subtotals.size());
    for (std::size_t i = 0; i < sent.subtotals.size(); ++i) {
        const EInvoice::Subtotal &a = back->subtotals[i], &b = sent.subtotals[i];
        QVERIFY2(a.tax == b.tax && a.percent == b.percent && a.taxable == b.taxable && a.taxAmount == b.taxAmount,
                 qPrintable(s(a.taxable.plain() + " " + a.taxAmount.plain())));
    }
    const EInvoice::Totals &t = back->totals, &u = sent.totals;
    QVERIFY(t.lines == u.lines && t.allowances == u.allowances && t.charges == u.charges);
    QVERIFY(t.taxExclusive == u.taxExclusive && t.tax == u.tax && t.taxInclusive == u.taxInclusive);
    QVERIFY2(t.rounding == u.rounding && t.payable == u.payable, qPrintable(s(t.payable.plain())));
    // The amount due is the paper's.
    QVERIFY(t.payable == Invoice::figures(bill, paper).toPay);

    // Kalvena's own check of what it wrote agrees with every figure (an issuer without a
    // registration number: no qualified invoice, the one thing it says).
    const InvoiceCheck::Report report = InvoiceCheck::check(read.invoice);
    if (registration.isEmpty()) {
        QCOMPARE(disagreements(report).size(), 1);
        QVERIFY(find(report, Item::Profile, Verdict::Disagrees));
    } else {
        QVERIFY2(report.agrees(), qPrintable(disagreements(report).join('\n')));
    }
}

// Starts a QCoreApplication without any GUI, so the suite runs without a display; the program it
// launches in checkCommand() is a process of its own.
QTEST_GUILESS_MAIN(TestReceived)
#include "tst_received.moc"
