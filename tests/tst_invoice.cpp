// The document's rules without a page: the registration number's check on published numbers
// and their one-digit typos, the withholding at and around ¥1,000,000, and the figures of a
// document taken from the bill's own summary (tax rounded once per rate, 税抜 or 税込 bases,
// the withholding and the change taken off the right amounts, what a document still lacks),
// and the document's fingerprint, which must stay the same bytes for the stored ones to match.
#include "core/BillFile.h"
#include "core/Invoice.h"
#include "core/Sha256.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace Invoice;
using BillCalc::Category;

// Lets the state be a column of test data and be read back by QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Invoice::Registration::State)

namespace {

QString s(const std::string& text) { return QString::fromStdString(text); }

// An amount keeps its sign apart from its digits: -300 becomes negative with "300", and 0 is not
// negative.
BillCalc::Amount yen(long long value)
{
    BillCalc::Amount a;
    a.negative = value < 0;
    a.digits = std::to_string(value < 0 ? -value : value);
    return a;
}

// "name|price|quantity|rate; …", rate 10, 8 or - (対象外).
BillCalc::Bill bill(const QString& text, BillCalc::Prices prices = BillCalc::Prices::Zeinuki,
                    BillCalc::Rounding rounding = BillCalc::Rounding::Kirisute)
{
    std::vector<BillCalc::Line> lines;
    // Skipping empty parts makes an empty text give no lines at all, which is how the rows with an
    // empty bill are written.
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Empty fields are kept here, so "|||10" still yields four parts. Each entry must have all
        // four, because f[3] is read without a check.
        const QStringList f = entry.trimmed().split(QLatin1Char('|'));
        // Anything other than "8" or "-" counts as the standard rate, so a mistyped rate in a row
        // would not be noticed.
        const Category category = f[3] == QLatin1String("8")   ? Category::Keigen
                                  : f[3] == QLatin1String("-") ? Category::Taishogai
                                                               : Category::Hyojun;
        lines.push_back({f[0].toStdString(), f[1].toStdString(), f[2].toStdString(), category});
    }
    BillCalc::Bill b;
    b.setPrices(prices);
    b.setRounding(rounding);
    b.assign(std::move(lines));
    return b;
}

// "label base tax; …" for the rate block.
QString ratesText(const Figures& f)
{
    QStringList rows;
    // The label comes from the figures themselves, so the rows pin its wording and the order of
    // the rates as well as the amounts.
    for (const RateRow& r : f.rates)
        rows << s(r.label + " " + r.base.plain() + " " + r.tax.plain());
    return rows.join(QStringLiteral("; "));
}

// A document with recipient, issuer name and a registration number that passes the check. Tests
// start from it and change only what they are about.
Document complete()
{
    Document d;
    d.recipient = "株式会社テスト";
    d.issuer.name = "テスト商店";
    d.issuer.registration = "T7000012050002";
    return d;
}

// The fingerprint as the program has always computed it, with Qt's hash over Qt's strings: the
// settings of every user hold fingerprints made this way.
QString storedFingerprint(const BillCalc::Bill& bill, const Document& d)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The bill goes in first, as its CSV text and without a separator after it; the document's
    // fields follow.
    hash.addData(QByteArray::fromStdString(BillCsv::write(bill, BillCsv::Form::Csv)));
    // Month and day are not padded: 1 December 2026 is hashed as "2026-12-1". Padding them would
    // change every fingerprint.
    const auto date = [](const Date& x) { return QString::asprintf("%d-%d-%d", x.year, x.month, x.day); };
    // The order of this list is part of the fingerprint. Enums go in as their numbers and flags as
    // 0 or 1, so renumbering an enum would break the match; an absent dealTo is an empty text. The
    // document's number is not among them.
    const QStringList fields{QString::number(static_cast<int>(d.kind)), QString::number(d.simplified),
                             date(d.issued), date(d.dealFrom), d.dealTo ? date(*d.dealTo) : QString(),
                             s(d.recipient), QString::number(static_cast<int>(d.honorific)),
                             s(d.subject), s(d.note), s(d.received),
                             QString::number(d.withholding), s(d.issuer.name), s(d.issuer.registration),
                             s(d.issuer.address), s(d.issuer.telephone), s(d.issuer.bankAccount)};
    for (const QString& field : fields) {
        hash.addData(field.toUtf8());
        // The zero byte closes each field, so "ab" followed by "c" hashes differently from "a"
        // followed by "bc", and an empty field still leaves a mark.
        hash.addData(QByteArray(1, '\0'));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// Every test here is table driven: the function ending in _data lays out the rows, and the test of
// the same name runs once for each.
class TestInvoice : public QObject {
    Q_OBJECT
private slots:
    void registration_data();
    void registration();
    void withholding_data();
    void withholding();
    void figuresFromTheSummary_data();
    void figuresFromTheSummary();
    void receivedAndChange_data();
    void receivedAndChange();
    void missingItems_data();
    void missingItems();
    void dates_data();
    void dates();
    void storedKindsRead_data();
    void storedKindsRead();
    void sha256_data();
    void sha256();
    void fingerprintKept_data();
    void fingerprintKept();
};

// The expected digit is 9 − (S mod 9), where S adds the twelve digits after it, counted from the
// right, those at even places doubled. For 000012050002, S = 2 + 5 + 2 + 1×2 = 11, the remainder
// is 2 and the digit 7. Turning a 0 into a 9 adds 9 or 18 to S and so leaves the remainder as it
// was.
void TestInvoice::registration_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Registration::State>("state");
    QTest::addColumn<QString>("number");
    // The digit the twelve call for, whether or not it was the one typed; -1 where no thirteen
    // digits could be read.
    QTest::addColumn<int>("expected");
    using St = Registration::State;
    // Published numbers: the National Tax Agency's (国税庁, corporate number 7000012050002) and
    // the Japan Federation of Certified Public Tax Accountants' Associations' (T7010705000725).
    QTest::newRow("national tax agency") << "T7000012050002" << St::Ok << "T7000012050002" << 7;
    QTest::newRow("tax accountants' federation") << "T7010705000725" << St::Ok << "T7010705000725" << 7;
    // The T may be left out when typing, but the number that comes back has it.
    QTest::newRow("missing T added") << "7000012050002" << St::Ok << "T7000012050002" << 7;
    QTest::newRow("full-width digits and T") << "Ｔ７０１０７０５０００７２５" << St::Ok << "T7010705000725" << 7;
    // Blanks and hyphens are dropped wherever they stand, and a small t is taken as T.
    QTest::newRow("lower-case t, blanks and hyphens") << " t7-0107-0500-0725 " << St::Ok << "T7010705000725" << 7;
    QTest::newRow("ideographic space, full-width hyphen") << "T7010　7050－00725" << St::Ok << "T7010705000725" << 7;
    // One-digit typos: the check digit, then a digit of the twelve.
    QTest::newRow("check digit typed wrong") << "T1000012050002" << St::Mismatch << "T1000012050002" << 7;
    // The last digit 3 instead of 2 raises S from 11 to 12; the remainder is 3, so the twelve now
    // ask for 6 and the typed 7 does not match.
    QTest::newRow("a digit of the twelve wrong") << "T7000012050003" << St::Mismatch << "T7000012050003" << 6;
    // A 3 for the 2 in the second place from the right counts twice: S goes from 29 to 31, the
    // remainder from 2 to 4, and the expected digit from 7 to 5.
    QTest::newRow("even place wrong") << "T7010705000735" << St::Mismatch << "T7010705000735" << 5;
    // 9 − (S mod 9) is 9, not 0, where S mod 9 is 0.
    QTest::newRow("check digit 9") << "T9010705000723" << St::Ok << "T9010705000723" << 9;
    // S is 27 for these twelve, remainder 0, so only 9 fits and a typed 0 is a mismatch.
    QTest::newRow("check digit 9 typed as 0") << "T0010705000723" << St::Mismatch << "T0010705000723" << 9;
    // The check cannot tell 0 from 9 at an odd place: 9 × 1 ≡ 0 (mod 9).
    QTest::newRow("0 for 9 passes the check") << "T7000012050092" << St::Ok << "T7000012050092" << 7;
    QTest::newRow("empty") << "" << St::Empty << "" << -1;
    // Blanks alone count as nothing typed, not as a malformed number.
    QTest::newRow("blanks only") << "   " << St::Empty << "" << -1;
    QTest::newRow("twelve digits") << "T700001205000" << St::Malformed << "" << -1;
    QTest::newRow("fourteen digits") << "T70000120500021" << St::Malformed << "" << -1;
    QTest::newRow("T twice") << "TT7000012050002" << St::Malformed << "" << -1;
    QTest::newRow("T in the middle") << "7000012T050002" << St::Malformed << "" << -1;
    // The character before the last is the capital letter O. It is not read as a zero.
    QTest::newRow("letters") << "T70000120500O2" << St::Malformed << "" << -1;
    QTest::newRow("corporate number with a prefix word") << "登録番号T7000012050002" << St::Malformed << "" << -1;
}

void TestInvoice::registration()
{
    QFETCH(QString, typed);
    QFETCH(Registration::State, state);
    QFETCH(QString, number);
    QFETCH(int, expected);
    // A mismatch still returns the tidied number, as the rows show; only empty and malformed input
    // give an empty one.
    const Registration r = checkRegistration(typed.toStdString());
    QCOMPARE(r.state, state);
    QCOMPARE(s(r.number), number);
    QCOMPARE(r.expectedDigit, expected);
    // The warning names the digit the twelve give, in plain words.
    const QString warning = s(registrationWarning(r));
    // A malformed number goes through neither branch, so this test says nothing about its warning.
    if (state == Registration::State::Mismatch)
        QCOMPARE(warning, QStringLiteral("登録番号の最初の数字は、続く12桁からは %1 になるはずです。番号を確かめてください。")
                              .arg(expected));
    else if (state == Registration::State::Ok || state == Registration::State::Empty)
        QVERIFY(warning.isEmpty());
}

// Up to 1,000,000 the amount withheld is 10.21 %; beyond that it is 102,100 plus 20.42 % of the
// excess. Fractions of a yen are cut, not rounded.
void TestInvoice::withholding_data()
{
    QTest::addColumn<long long>("before");
    QTest::addColumn<long long>("withheld");
    QTest::newRow("zero") << 0LL << 0LL;
    // An amount below zero gives 0, not a negative withholding.
    QTest::newRow("refund carries none") << -50000LL << 0LL;
    QTest::newRow("1 yen: 0.1021 cut") << 1LL << 0LL;
    QTest::newRow("10 yen: 1.021") << 10LL << 1LL;
    QTest::newRow("a fee of 10,000") << 10000LL << 1021LL;
    QTest::newRow("100,000") << 100000LL << 10210LL;
    QTest::newRow("999,999: 102,099.89 cut") << 999999LL << 102099LL;
    // Both formulas give 102,100 here, so the step from one rate to the other leaves no jump.
    QTest::newRow("1,000,000 exactly") << 1000000LL << 102100LL;
    QTest::newRow("1,000,001: the yen above at 20.42% is cut") << 1000001LL << 102100LL;
    QTest::newRow("1,000,004: 0.8168 above, cut") << 1000004LL << 102100LL;
    // The excess needs 5 yen before it adds one: 5 × 0.2042 = 1.021, while 4 yen give 0.8168,
    // which is cut.
    QTest::newRow("1,000,005: 1.021 above") << 1000005LL << 102101LL;
    QTest::newRow("1,000,010") << 1000010LL << 102102LL;
    QTest::newRow("1,500,000") << 1500000LL << 204200LL;
    QTest::newRow("2,000,000") << 2000000LL << 306300LL;
    QTest::newRow("1,234,567") << 1234567LL << 149998LL; // 102,100 + 47,898.58
}

void TestInvoice::withholding()
{
    QFETCH(long long, before);
    QFETCH(long long, withheld);
    // The qualified name is needed: inside this class, plain withholding would find the test
    // method itself.
    QCOMPARE(s(Invoice::withholding(yen(before)).plain()), QString::number(withheld));
}

// The fourth column of results reads total with tax, tax, withholding and amount to pay, separated
// by slashes. In the first row the bases 1000, 1500 and 200 make 2700, the taxes 100 and 120 make
// 220, and the total is 2920.
void TestInvoice::figuresFromTheSummary_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<BillCalc::Prices>("prices");
    QTest::addColumn<bool>("withholding");
    QTest::addColumn<QString>("rates");
    QTest::addColumn<QString>("total");   // 合計 税込 / 消費税 / 源泉 / to pay
    QTest::addColumn<int>("lineCount");
    QTest::newRow("both rates and 対象外, 税抜")
        << "A|1000|1|10; B|500|3|8; 切手|200|1|-" << BillCalc::Prices::Zeinuki << false
        << "10%対象 1000 100; 8%対象 1500 120; 対象外 200 0" << "2920/220/0/2920" << 3;
    // Three lines of ¥99 at 8 %: 7 yen each line by line, 23 once on ¥297.
    QTest::newRow("tax once per rate, not per line")
        << "a|99|1|8; b|99|1|8; c|99|1|8" << BillCalc::Prices::Zeinuki << false << "8%対象 297 23"
        << "320/23/0/320" << 3;
    // With tax included, the tax is taken out of the price: 1100 × 10/110 = 100 and 1080 × 8/108 =
    // 80. The total stays the sum of the prices, 2180.
    QTest::newRow("税込: the bases include the tax")
        << "A|1100|1|10; B|1080|1|8" << BillCalc::Prices::Zeikomi << false << "10%対象 1100 100; 8%対象 1080 80"
        << "2180/180/0/2180" << 2;
    // The withholding is on the amount before tax, taken off the total with tax.
    QTest::newRow("a fee with withholding")
        << "原稿料|100000|1|10" << BillCalc::Prices::Zeinuki << true << "10%対象 100000 10000"
        << "110000/10000/10210/99790" << 1;
    // The million is measured on the amount before tax: 1,650,000 less 150,000 is 1,500,000, which
    // gives 102,100 + 500,000 × 0.2042 = 204,200 withheld and 1,445,800 to pay.
    QTest::newRow("withholding above a million, 税込")
        << "講演料|1650000|1|10" << BillCalc::Prices::Zeikomi << true << "10%対象 1650000 150000"
        << "1650000/150000/204200/1445800" << 1;
    // Of the three entries only A can be read, so both the figures and the line count are those of
    // a bill with one line.
    QTest::newRow("blank and unreadable lines are not on the document")
        << "A|1000|1|10; |||10; B|abc|1|10" << BillCalc::Prices::Zeinuki << false << "10%対象 1000 100"
        << "1100/100/0/1100" << 1;
    // Even with no lines there is one rate row, with zeros, so the rate block is not empty.
    QTest::newRow("an empty bill shows the standard rate") << "" << BillCalc::Prices::Zeinuki << false
                                                           << "10%対象 0 0" << "0/0/0/0" << 0;
    // The discount lowers the base before anything else is worked out: 700 gives tax 70 and
    // withholding 71.47, cut to 71, so 770 − 71 = 699 is to be paid.
    QTest::newRow("a discount line") << "A|1000|1|10; 値引き|-300|1|10" << BillCalc::Prices::Zeinuki << true
                                     << "10%対象 700 70" << "770/70/71/699" << 2;
}

void TestInvoice::figuresFromTheSummary()
{
    QFETCH(QString, lines);
    QFETCH(BillCalc::Prices, prices);
    QFETCH(bool, withholding);
    QFETCH(QString, rates);
    QFETCH(QString, total);
    QFETCH(int, lineCount);
    const BillCalc::Bill b = bill(lines, prices);
    Document d = complete();
    d.withholding = withholding;
    const Figures f = figures(b, d);
    // Comparing the joined texts checks the number of rate rows and their order too, not only the
    // amounts.
    QCOMPARE(ratesText(f), rates);
    QCOMPARE(s(f.total.plain() + "/" + f.tax.plain() + "/" + f.withholding.plain() + "/" + f.toPay.plain()), total);
    QCOMPARE(static_cast<int>(f.lines.size()), lineCount);
    // Each figure is the summary's own.
    const BillCalc::Summary summary = b.summary();
    // Comparing with the bill's own summary, besides the written numbers, catches a document that
    // works out its totals in a second way.
    QCOMPARE(f.total, summary.bill.after);
    // The summary's rates are indexed by the category's number. 対象外 is left out here; its zero tax
    // is pinned by the text of the rate rows.
    for (const RateRow& r : f.rates)
        if (r.category != Category::Taishogai)
            QCOMPARE(r.tax, summary.rates[static_cast<std::size_t>(r.category)].tax);
}

// The bill behind all rows comes to 2920, so 10,000 received gives 7080 back. An empty change
// means that the figures hold none, which differs from the "0" of an exact payment.
void TestInvoice::receivedAndChange_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("change");
    // Nothing entered is in order, as the amount received is optional, but there is then no change
    // to show.
    QTest::newRow("none") << "" << int(ReceivedCheck::Ok) << "";
    QTest::newRow("exact") << "2920" << int(ReceivedCheck::Ok) << "0";
    QTest::newRow("10,000 given") << "10,000" << int(ReceivedCheck::Ok) << "7080";
    QTest::newRow("with the yen sign") << "¥5000" << int(ReceivedCheck::Ok) << "2080";
    // One yen short is refused and no negative change is given.
    QTest::newRow("too little") << "2919" << int(ReceivedCheck::TooLittle) << "";
    QTest::newRow("a fraction of a yen") << "3000.5" << int(ReceivedCheck::NotWholeYen) << "";
    QTest::newRow("negative") << "-3000" << int(ReceivedCheck::NotWholeYen) << "";
    QTest::newRow("not a number") << "三千円" << int(ReceivedCheck::NotWholeYen) << "";
    // The result has 30 digits, more than a long long can hold, so the subtraction must not pass
    // through a built-in integer.
    QTest::newRow("absurdly large") << "1E+30" << int(ReceivedCheck::Ok) << "999999999999999999999999997080";
}

void TestInvoice::receivedAndChange()
{
    QFETCH(QString, received);
    QFETCH(int, check);
    QFETCH(QString, change);
    const BillCalc::Bill b = bill("A|1000|1|10; B|500|3|8; 切手|200|1|-");
    Document d = complete();
    d.kind = Kind::Ryoshusho;
    d.received = received.toStdString();
    QCOMPARE(int(checkReceived(b, d)), check);
    const Figures f = figures(b, d);
    // The figures leave change without a value wherever the check failed or nothing was received,
    // and that is compared as an empty text.
    QCOMPARE(f.change ? s(f.change->plain()) : QString(), change);
    // An invoice has no お預り whatever the field holds.
    d.kind = Kind::Seikyusho;
    // Same bill and same received text, only the kind differs, so any change seen here would come
    // from ignoring the kind.
    QVERIFY(!figures(b, d).change);
}

// Each row leaves out or spoils something and lists the texts expected for it, joined by 、. The
// order counts: the issuer's name comes before the registration number.
void TestInvoice::missingItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("simplified");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("missing");
    const QString ok = QStringLiteral("A|100|1|10");
    QTest::newRow("complete") << "店" << "T7000012050002" << "客" << false << ok << "";
    QTest::newRow("no profile") << "" << "" << "客" << false << ok << "発行者の名称、登録番号";
    QTest::newRow("no recipient") << "店" << "T7000012050002" << "" << false << ok << "宛名";
    // The simplified form drops the demand for a recipient; the same fields without it, one row
    // above, report 宛名.
    QTest::newRow("simplified needs no recipient") << "店" << "T7000012050002" << "" << true << ok << "";
    // A number that cannot be read is reported just as an absent one is.
    QTest::newRow("malformed number") << "店" << "T123" << "客" << false << ok << "登録番号";
    // A number of the right shape with a wrong check digit gets a text of its own, so the user can
    // tell a typo from a missing number.
    QTest::newRow("check digit off") << "店" << "T1000012050002" << "客" << false << ok
                                     << "登録番号の検査用数字が合いません";
    // The line with price "x" is dropped from the figures, and this entry is what tells the user
    // so.
    QTest::newRow("a line left out") << "店" << "T7000012050002" << "客" << false << "A|100|1|10; B|x|1|10"
                                     << "数として読めない行は記載されていません";
}

void TestInvoice::missingItems()
{
    QFETCH(QString, name);
    QFETCH(QString, registration);
    QFETCH(QString, recipient);
    QFETCH(bool, simplified);
    QFETCH(QString, lines);
    QFETCH(QString, missing);
    // Starts from an empty document and not from complete(), so that nothing but the row decides
    // what is missing.
    Document d;
    d.issuer.name = name.toStdString();
    d.issuer.registration = registration.toStdString();
    d.recipient = recipient.toStdString();
    d.simplified = simplified;
    QStringList texts;
    for (Missing m : figures(bill(lines), d).missing)
        texts << s(missingText(m));
    QCOMPARE(texts.join(QStringLiteral("、")), missing);
}

// The functions under test are called while the rows are built, so the test itself only compares
// two texts.
void TestInvoice::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const Date dec1{2026, 12, 1};
    QTest::newRow("one day") << s(dealText(dec1, std::nullopt)) << "2026年12月1日";
    QTest::newRow("a period ending on the same day is one day") << s(dealText(dec1, dec1)) << "2026年12月1日";
    // The end date leaves out the year when it is that of the start, and a real period ends in 分.
    QTest::newRow("a month") << s(dealText(dec1, Date{2026, 12, 31})) << "2026年12月1日〜12月31日分";
    QTest::newRow("over the new year") << s(dealText(dec1, Date{2027, 1, 31})) << "2026年12月1日〜2027年1月31日分";
    QTest::newRow("number") << s(numberText(42)) << "No. 000042";
    // Six digits are the least width, not a limit: a longer number is neither cut nor wrapped.
    QTest::newRow("number past six digits") << s(numberText(12345678)) << "No. 12345678";
    QTest::newRow("kinds") << s(kindText(Kind::Seikyusho) + kindText(Kind::Ryoshusho) + kindText(Kind::Nohinsho))
                           << "請求書領収書納品書";
}

void TestInvoice::dates()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// The kind and form a register keeps, read back by the table: the older registers' simplified
// form stored as the kind is a 請求書 in that form; any other name is no kind, never a guess.
void TestInvoice::storedKindsRead_data()
{
    // Kind and form are matched as whole names. One unknown name in either place makes the result
    // empty, as the rows with 簡易 and with a trailing space show.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("read"); // the kind's place, -1 for none
    QTest::addColumn<bool>("simplified");
    QTest::newRow("a kind") << "納品書" << "" << int(Kind::Nohinsho) << false;
    QTest::newRow("a kind in the simplified form") << "領収書" << "適格簡易請求書" << int(Kind::Ryoshusho) << true;
    // Here the simplified flag comes out true although the form is empty, because the form's name
    // stands in the place of the kind.
    QTest::newRow("the form stored as the kind") << "適格簡易請求書" << "" << int(Kind::Seikyusho) << true;
    QTest::newRow("a name of no kind") << "見積書" << "" << -1 << false;
    QTest::newRow("a form of none") << "請求書" << "簡易" << -1 << false;
    QTest::newRow("a kind's name with a space") << "請求書 " << "" << -1 << false;
}

void TestInvoice::storedKindsRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, form);
    QFETCH(int, read);
    QFETCH(bool, simplified);
    const std::optional<StoredKind> stored = storedKind(kind.toStdString(), form.toStdString());
    // The optional must be empty exactly where the row says -1. Only a kind that was read has its
    // place and flag compared.
    QCOMPARE(stored.has_value(), read >= 0);
    if (stored) {
        QCOMPARE(int(stored->kind), read);
        QCOMPARE(stored->simplified, simplified);
    }
}

void TestInvoice::sha256_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("digest"); // empty: as Qt's hash gives it
    QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // These 56 bytes fit one 64-byte block, but the closing bit and the 8-byte length do not: 56 +
    // 1 + 8 = 65, so padding takes a second block.
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                 << "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    // Every length around the block's and the padding's edges, every byte value.
    for (int size : {1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        // 55 bytes are the most that one block can hold with its padding, and 119 the most for
        // two, which is why 55, 56, 119 and 120 are among the sizes.
        QByteArray bytes(size, '\0');
        // As 37 is odd, i × 37 runs through all 256 byte values before it repeats, so the
        // 1000-byte row holds every one. Adding the size makes each row start differently.
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 37 + size) & 0xff);
        QTest::addRow("%d bytes", size) << bytes << QString();
    }
}

void TestInvoice::sha256()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, digest);
    // The test for an empty digest looks at the column and not at the bytes; the row with no bytes
    // has its digest written out.
    if (digest.isEmpty())
        digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    Sha256 whole;
    // The length is passed explicitly because the data contains zero bytes, which would end a
    // plain C string early.
    whole.add(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QCOMPARE(s(whole.hex()), digest);
    // Added in uneven pieces, the same.
    Sha256 pieces;
    // The steps go 1, 4, 13, 40, 50, 9 and so on, never 0 and at most 71. The fifth piece covers
    // bytes 58 to 107 and so crosses the first block's end at 64. at moves by the old step before
    // the next is worked out, and min trims the last piece.
    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 71 + 1)
        pieces.add(std::string_view(bytes.constData() + at, static_cast<std::size_t>(std::min(step, bytes.size() - at))));
    QCOMPARE(s(pieces.hex()), digest);
    // Nothing at all, as a view with no data gives it, changes nothing.
    Sha256 none;
    none.add(std::string_view());
    none.add(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    none.add(std::string_view());
    QCOMPARE(s(none.hex()), digest);
}

// The second column only names a variant of the document; fingerprintKept() turns it into fields.
void TestInvoice::fingerprintKept_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("fields"); // which document: plain, full, period, nul, odd
    QTest::newRow("an empty bill, a new document") << "" << "plain";
    QTest::newRow("lines, every field") << "牛乳|200|2|8; 箱|1,000|1|10; 切手|84|3|-" << "full";
    QTest::newRow("a period, a receipt") << "作業|55000|1|10" << "period";
    QTest::newRow("NUL and line breaks in the texts") << "a|1|1|10" << "nul";
    QTest::newRow("negative and absurd figures") << "値引き|-100|0.5|10; 大|1E+300|1|8" << "odd";
    // The program's texts come from Qt's strings, whose UTF-8 is always valid, even for a lone
    // surrogate pasted into a field.
    QTest::newRow("a lone surrogate in a field") << "a|1|1|10" << "surrogate";
}

// The fingerprint core computes is, byte for byte, the one stored in the settings of every
// user: a reprint keeps its number.
void TestInvoice::fingerprintKept()
{
    QFETCH(QString, lines);
    QFETCH(QString, fields);
    const BillCalc::Bill b = bill(lines);
    Document d;
    // "plain" keeps a default document, so the fingerprint is also checked with its texts empty.
    if (fields != QLatin1String("plain")) {
        d = complete();
        d.kind = Kind::Ryoshusho;
        d.simplified = true;
        d.number = 42; // not part of it
        d.issued = {2026, 12, 1};
        d.dealFrom = {2026, 11, 30};
        d.honorific = Honorific::Sama;
        d.subject = "11月分";
        d.note = "いつもありがとうございます";
        d.received = "¥100,000";
        d.withholding = true;
        d.issuer.address = "東京都千代田区霞が関3-1-1";
        d.issuer.telephone = "03-0000-0000";
        // The line break inside the account is hashed as it stands, like any other character.
        d.issuer.bankAccount = "かるべな銀行 本店\n普通 1234567";
    }
    if (fields == QLatin1String("period"))
        d.dealTo = Date{2027, 1, 31};
    if (fields == QLatin1String("nul")) {
        // The length 12 counts UTF-8 bytes: three for each of the three characters, plus the NUL,
        // the CR and the LF. Without it the note would end at the NUL.
        d.note = std::string("前\0後\r\n次", 12);
        d.recipient = "\t";
    }
    // The surrogates pass through Qt's UTF-8 conversion before reaching the document.
    // storedFingerprint() turns the bytes into a QString and back, and only valid UTF-8 comes
    // through that unchanged.
    if (fields == QLatin1String("surrogate"))
        d.note = (QStringLiteral("前") + QChar(0xD800) + QStringLiteral("後") + QChar(0xDC00)).toStdString();
    // No such date exists, yet it has to be hashed as its bare numbers, "-1-0-99", and neither
    // corrected nor refused.
    if (fields == QLatin1String("odd"))
        d.issued = {-1, 0, 99};
    const std::string print = fingerprint(b, d);
    // As stored by the program until now: the fingerprint of the full document.
    if (fields == QLatin1String("full") && lines.startsWith(QStringLiteral("牛乳")))
        QCOMPARE(print, std::string("0f744021f4e6f5dae4466b1ef81da869876b9bcd1de69697834476a5229b2917"));
    // Checks every variant against the separate calculation with Qt's hash, where the fixed value
    // above covers a single document.
    QCOMPARE(s(print), storedFingerprint(b, d));
    QCOMPARE(print.size(), std::size_t(64));
    // Every field counts but the number.
    Document other = d;
    // Only the number differs from d, so the same content printed again under another number is
    // still recognised.
    other.number = 7;
    QCOMPARE(fingerprint(b, other), print);
    // A single trailing blank has to change the result, so texts are not trimmed before hashing.
    other.issuer.bankAccount += " ";
    QVERIFY(fingerprint(b, other) != print);
    // Going back to d undoes the added blank, so that the next difference can come from dealTo
    // alone.
    other = d;
    // Removes the end date if there is one and otherwise sets it to the start date. dealText()
    // prints one day in both of the latter cases, yet the fingerprints must differ.
    other.dealTo = d.dealTo ? std::nullopt : std::optional<Date>(d.dealFrom);
    QVERIFY(fingerprint(b, other) != print);
}

// No application object is created: these tests use core code and Qt's strings and hash, and open
// no window.
QTEST_APPLESS_MAIN(TestInvoice)
#include "tst_invoice.moc"
