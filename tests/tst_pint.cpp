// The e-invoice writer (PintWriter) against the official JP PINT 1.1.3 rules: a table of bills
// written to files and validate.sh run over them all at once (0 fatal problems), the figures
// read back from the files with xmllint agreeing with the PDF's (Invoice::figures), the 税込
// mapping checked over every total from ¥1 to ¥100,000 at 10 % and 8 % with each rounding, and
// the documents that are refused with their reasons.
#include "core/BillCalc.h"
#include "core/Invoice.h"
#include "core/PintWriter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using BillCalc::Category;
using BillCalc::Prices;
using BillCalc::Rounding;

Q_DECLARE_METATYPE(BillCalc::Prices)
Q_DECLARE_METATYPE(BillCalc::Rounding)

namespace {

QString s(const std::string& text) { return QString::fromStdString(text); }

BillCalc::Amount yen(long long value)
{
    BillCalc::Amount a;
    a.negative = value < 0;
    a.digits = std::to_string(value < 0 ? -value : value);
    return a;
}

// "name|price|quantity|rate; …", rate 10, 8 or - (対象外).
BillCalc::Bill bill(const QString& text, Prices prices, Rounding rounding)
{
    std::vector<BillCalc::Line> lines;
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = entry.trimmed().split(QLatin1Char('|'));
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

// A registration number whose check digit matches.
const char kRegistration[] = "T9234567890123";

Invoice::Document document(const std::string& registration = kRegistration)
{
    Invoice::Document d;
    d.number = 42;
    d.issued = {2026, 12, 20};
    d.dealFrom = {2026, 12, 1};
    d.recipient = "株式会社 山田商店";
    d.note = "お支払いは月末までにお願いします。";
    d.issuer = {"有限会社 ケイ・アンド・エム", registration, "東京都千代田区千代田1-1\n丸の内ビル3F", "03-1234-5678",
                "みずほ銀行 本店\n普通 1234567 ユ）ケイアンドエム"};
    return d;
}

// The buyer's Peppol ID, and the seller's for an issuer without a registration number.
PintWriter::Options to(const std::optional<EInvoice::Reference>& replaces = std::nullopt, std::string seller = {})
{
    return {"0188:3210987654321", std::move(seller), replaces};
}

QString validator() { return QStringLiteral(PINT_VALIDATE); }

QString skipReason()
{
    if (!QFileInfo::exists(validator()))
        return QStringLiteral("validate.sh is not at %1 (the rules kit beside the source tree)").arg(validator());
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")))
        return QStringLiteral("needs libxml2-utils, libsaxonhe-java and default-jre-headless");
    return QString();
}

// validate.sh's output for the files, with its exit status.
QString validate(const QStringList& files, bool ntr, int* status)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{validator()} + (ntr ? QStringList{QStringLiteral("--ntr")} : QStringList{}) + files);
    if (!p.waitForFinished(240000))
        return QStringLiteral("validate.sh did not finish");
    *status = p.exitCode();
    return QString::fromUtf8(p.readAll());
}

QString xpath(const QString& file, const QString& expression)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString element(const QString& path)
{
    QStringList steps;
    for (const QString& name : path.split(QLatin1Char('/')))
        steps << QStringLiteral("*[local-name()='%1']").arg(name);
    return QStringLiteral("string(/") + steps.join(QLatin1Char('/')) + QLatin1Char(')');
}

} // namespace

class TestPint : public QObject {
    Q_OBJECT
private slots:
    void officialRulesAcceptTheTable();
    void taxIncludedKeepsEveryTotal();
    void refusals_data();
    void refusals();
    void textsAreEscaped();
    void correctionNamesTheInvoiceItReplaces();
};

// Each bill of the table, written, then all files validated in one call per profile; every
// file's tax per rate and amount due read back are the PDF's.
void TestPint::officialRulesAcceptTheTable()
{
    struct Row {
        const char* file;
        const char* lines;
        Prices prices;
        Rounding rounding;
        std::string registration = kRegistration;
        bool period = false;
    };
    const std::string longName(300, 'X');
    const std::vector<Row> rows = {
        {"zeinuki-kirisute-mixed", "デスクチェア|50000|5|10; 米|1980|3|8; 切手|84|10|-", Prices::Zeinuki, Rounding::Kirisute},
        {"zeinuki-shishagonyu-discount", "作業|12345|1|10; 値引き|-1000|1|10; 弁当|648|7|8", Prices::Zeinuki,
         Rounding::Shishagonyu},
        {"zeinuki-kiriage-decimal", "電線|123.4|2.5|10; 砂糖|98|0.75|8; 送料|500||-", Prices::Zeinuki, Rounding::Kiriage,
         kRegistration, true},
        {"zeinuki-fullwidth", "部品|￥１，２００|３|10", Prices::Zeinuki, Rounding::Kirisute},
        {"zeinuki-refund", "返品|1000|-2|10; 返品 食品|500|-1|8", Prices::Zeinuki, Rounding::Kirisute},
        // 税込 totals for which the plain mapping breaks the rule on the tax per rate.
        {"zeikomi-kirisute-10", "品|10|1|10; パン|13|1|8", Prices::Zeikomi, Rounding::Kirisute},
        {"zeikomi-kiriage", "品|12|1|10; 飴|1|1|8", Prices::Zeikomi, Rounding::Kiriage},
        {"zeikomi-shishagonyu-mixed", "弁当|540|3|8; 雑誌|880|1|10; 割引|-100|1|10; 印紙|200|1|-", Prices::Zeikomi,
         Rounding::Shishagonyu},
        {"zeikomi-negative", "返金|-10|1|10", Prices::Zeikomi, Rounding::Kirisute},
        {"zeikomi-large", "機械|98765432|3|10; 食品|1234567|7|8", Prices::Zeikomi, Rounding::Kiriage},
        {"outside-only", "立替金|3000|1|-", Prices::Zeinuki, Rounding::Kirisute},
    };
    const QString why = skipReason();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList qualified, ntr, credits;
    struct Expected {
        QString file;
        QString payable;
        QStringList taxes; // per subtotal, in order
    };
    std::vector<Expected> expected;
    const auto writeOne = [&](const QString& name, const BillCalc::Bill& b, const Invoice::Document& d,
                              const std::optional<EInvoice::Reference>& replaces, QStringList& list) {
        const PintWriter::Written w = PintWriter::write(b, d, to(replaces, d.issuer.registration.empty() ? "0188:1234567890123" : ""));
        QVERIFY2(w.ok(), qPrintable(name + QStringLiteral(": ") + s(w.refusal)));
        const QString path = dir.filePath(name + QStringLiteral(".xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(w.xml));
        f.close();
        list << path;
        // 取消: the credit note that cancels it, validated beside it; the profile for
        // non-registered businesses has none.
        const PintWriter::Mapped mapped = PintWriter::fromBill(b, d, to(replaces, d.issuer.registration.empty() ? "0188:1234567890123" : ""));
        QVERIFY(mapped.document);
        const PintWriter::Written creditNote = PintWriter::toCreditNoteXml(*mapped.document, {"000050", {2026, 12, 25}});
        if (mapped.document->profile == EInvoice::Profile::NonRegistered) {
            QVERIFY(!creditNote.ok());
            QVERIFY2(s(creditNote.refusal).contains(QStringLiteral("クレジットノートがない")), qPrintable(s(creditNote.refusal)));
        } else {
            QVERIFY2(creditNote.ok(), qPrintable(s(creditNote.refusal)));
            const QString creditPath = dir.filePath(name + QStringLiteral("-credit.xml"));
            QFile credit(creditPath);
            QVERIFY(credit.open(QIODevice::WriteOnly));
            credit.write(QByteArray::fromStdString(creditNote.xml));
            credit.close();
            list << creditPath;
            credits << creditPath;
        }
        const Invoice::Figures figures = Invoice::figures(b, d);
        Expected e{path, s(figures.toPay.plain()), {}};
        const bool registered = Invoice::checkRegistration(d.issuer.registration).state == Invoice::Registration::State::Ok;
        for (const Invoice::RateRow& r : figures.rates)
            e.taxes << (registered ? s(r.tax.plain()) : QStringLiteral("0"));
        expected.push_back(e);
    };
    for (const Row& row : rows) {
        const BillCalc::Bill b = bill(QString::fromUtf8(row.lines), row.prices, row.rounding);
        Invoice::Document d = document(row.registration);
        if (row.period)
            d.dealTo = Invoice::Date{2026, 12, 31};
        writeOne(QString::fromUtf8(row.file), b, d, std::nullopt, qualified);
    }
    {
        // The longest names: every text at several hundred characters, with XML's own characters.
        Invoice::Document d = document();
        d.recipient = std::string(400, 'R') + " <株式会社> & \"Co\"";
        d.issuer.name = "有限会社 " + std::string(400, 'I') + " & 'Sons'";
        d.issuer.address = std::string(500, 'A');
        d.note = "備考 <b>太字</b> & その他\n二行目\tタブ";
        d.subject = std::string(300, 'S') + " 件名 & <件名>";
        const BillCalc::Bill b = bill(QString::fromStdString(longName + " <&>\"'|1|1|10; " + longName + "|2|3|8"),
                                      Prices::Zeinuki, Rounding::Shishagonyu);
        writeOne(QStringLiteral("longest-names"), b, d, std::nullopt, qualified);
    }
    {
        const BillCalc::Bill b = bill(QStringLiteral("修理|1000|3|10; 部品|500|2|10"), Prices::Zeinuki, Rounding::Kirisute);
        writeOne(QStringLiteral("correction"), b, document(), EInvoice::Reference{"000041", {2026, 12, 10}}, qualified);
    }
    {
        // No registration number: the profile for non-registered businesses, 税込 only.
        const BillCalc::Bill b = bill(QStringLiteral("作業|1100|1|10; 野菜|1080|2|8"), Prices::Zeikomi, Rounding::Kirisute);
        writeOne(QStringLiteral("no-registration"), b, document(""), std::nullopt, ntr);
    }
    {
        // A sample of the 税込 totals the rule on the tax per rate moves, and a few it does not,
        // at each rate and rounding: one bill each.
        int sample = 0;
        for (const char* rate : {"10", "8"})
            for (Rounding rounding : {Rounding::Kirisute, Rounding::Shishagonyu, Rounding::Kiriage}) {
                int moved = 0;
                for (long long total = 1; total <= 3000 && moved < 4; ++total) {
                    const BillCalc::Bill b = bill(QStringLiteral("品|%1|1|%2").arg(total).arg(std::string_view(rate) == "10" ? 10 : 8),
                                                  Prices::Zeikomi, rounding);
                    const BillCalc::Amount tax = Invoice::figures(b, document()).rates.at(0).tax;
                    const bool moves = !PintWriter::taxWithinRule(yen(total - std::stoll(tax.plain())), tax, rate);
                    if (!moves && total % 997 != 1)
                        continue;
                    moved += moves ? 1 : 0;
                    writeOne(QStringLiteral("zeikomi-sample-%1").arg(++sample), b, document(), std::nullopt, qualified);
                }
            }
        QVERIFY(sample >= 16);
    }
    if (!why.isEmpty())
        QSKIP(qPrintable(why));

    int status = -1;
    QString out = validate(qualified, false, &status);
    QVERIFY2(status == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("%1 files, 0 with fatal problems").arg(qualified.size())), qPrintable(out));
    out = validate(ntr, true, &status);
    QVERIFY2(status == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("1 files, 0 with fatal problems")), qPrintable(out));

    for (const Expected& e : expected) {
        QCOMPARE(xpath(e.file, element(QStringLiteral("Invoice/LegalMonetaryTotal/PayableAmount"))), e.payable);
        for (int i = 0; i < e.taxes.size(); ++i)
            QCOMPARE(xpath(e.file, QStringLiteral("string((//*[local-name()='TaxSubtotal'])[%1]/*[local-name()='TaxAmount'])")
                                       .arg(i + 1)),
                     e.taxes[i]);
    }
    // Each credit note names the invoice it cancels, and credits its amount due.
    for (const QString& credit : credits) {
        QCOMPARE(xpath(credit, element(QStringLiteral("CreditNote/CreditNoteTypeCode"))), QStringLiteral("381"));
        QCOMPARE(xpath(credit, element(QStringLiteral("CreditNote/BillingReference/InvoiceDocumentReference/ID"))),
                 QStringLiteral("000042"));
        const QString invoice = QString(credit).replace(QStringLiteral("-credit.xml"), QStringLiteral(".xml"));
        QCOMPARE(xpath(credit, element(QStringLiteral("CreditNote/LegalMonetaryTotal/PayableAmount"))),
                 xpath(invoice, element(QStringLiteral("Invoice/LegalMonetaryTotal/PayableAmount"))));
    }
    // 件名 and 備考 as the one note.
    QCOMPARE(xpath(dir.filePath(QStringLiteral("longest-names.xml")), element(QStringLiteral("Invoice/Note"))),
             QStringLiteral("件名: %1 件名 & <件名>\n備考 <b>太字</b> & その他\n二行目\tタブ").arg(QString(300, QLatin1Char('S'))));
    // One day is the period from that day to that day.
    QCOMPARE(xpath(qualified.first(), element(QStringLiteral("Invoice/InvoicePeriod/StartDate"))), QStringLiteral("2026-12-01"));
    QCOMPARE(xpath(qualified.first(), element(QStringLiteral("Invoice/InvoicePeriod/EndDate"))), QStringLiteral("2026-12-01"));
}

// Every 税込 total from ¥1 to ¥100,000 at 10 % and at 8 %, with each rounding: the tax is the
// bill's, the taxable amount passes the rule, and the amount due stays the total; the plain
// mapping (total − tax) breaks the rule for some of them, which is why the writer moves them.
void TestPint::taxIncludedKeepsEveryTotal()
{
    for (const char* rate : {"10", "8"}) {
        for (Rounding rounding : {Rounding::Kirisute, Rounding::Shishagonyu, Rounding::Kiriage}) {
            BillCalc::Bill b;
            b.setPrices(Prices::Zeikomi);
            b.setRounding(rounding);
            const Category category = std::string_view(rate) == "10" ? Category::Hyojun : Category::Keigen;
            b.insert(0, {"品", "1", "1", category});
            int moved = 0;
            for (long long total = 1; total <= 100000; ++total) {
                b.replace(0, {"品", std::to_string(total), "1", category});
                const BillCalc::Amount tax = b.summary().rates[static_cast<std::size_t>(category)].tax;
                const BillCalc::Amount taxable = PintWriter::taxableFor(yen(total), tax, rate);
                if (!PintWriter::taxWithinRule(taxable, tax, rate))
                    QFAIL(qPrintable(QStringLiteral("¥%1 at %2 %: tax %3 on %4").arg(total).arg(rate).arg(s(tax.plain()), s(taxable.plain()))));
                const long long plain = total - std::stoll(tax.plain());
                const long long moves = plain - std::stoll(taxable.plain());
                if (moves != 0) {
                    ++moved;
                    QVERIFY(!PintWriter::taxWithinRule(yen(plain), tax, rate));
                    QVERIFY2(moves >= -2 && moves <= 2, qPrintable(QString::number(total)));
                }
            }
            // 四捨五入 never needs the move; 切り捨て and 切り上げ do, for some totals.
            if (rounding == Rounding::Shishagonyu)
                QCOMPARE(moved, 0);
            else
                QVERIFY(moved > 0);
        }
    }
    // And the written document keeps them: ¥10 at 10 % 切り捨て (tax ¥0).
    const BillCalc::Bill b = bill(QStringLiteral("品|10|1|10"), Prices::Zeikomi, Rounding::Kirisute);
    const PintWriter::Mapped m = PintWriter::fromBill(b, document(), to());
    QVERIFY(m.document);
    QCOMPARE(s(m.document->subtotals.at(0).taxAmount.plain()), QStringLiteral("0"));
    QCOMPARE(s(m.document->subtotals.at(0).taxable.plain()), QStringLiteral("9"));
    QCOMPARE(s(m.document->totals.rounding.plain()), QStringLiteral("1"));
    QCOMPARE(s(m.document->totals.payable.plain()), QStringLiteral("10"));
}

void TestPint::refusals_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("says");
    QTest::newRow("receipt") << 0 << QStringLiteral("領収書は Peppol の請求書ではない");
    QTest::newRow("delivery note") << 1 << QStringLiteral("納品書は Peppol の請求書ではない");
    QTest::newRow("simplified") << 2 << QStringLiteral("適格簡易請求書");
    QTest::newRow("withholding") << 3 << QStringLiteral("源泉徴収税額を記載する項目がなく");
    QTest::newRow("no registration, before tax") << 4 << QStringLiteral("税抜の明細では請求金額が PDF と違って");
    QTest::newRow("check digit") << 5 << QStringLiteral("検査用数字が合わない");
    QTest::newRow("no recipient") << 6 << QStringLiteral("宛名がない");
    QTest::newRow("left-out line") << 7 << QStringLiteral("数として読めない行");
    QTest::newRow("no lines") << 8 << QStringLiteral("明細に行がない");
    QTest::newRow("no buyer's Peppol ID") << 9 << QStringLiteral("宛先の Peppol ID（例 0188:1234567890123）がない");
    QTest::newRow("malformed Peppol ID") << 10 << QStringLiteral("4桁の番号、コロン、ID の形");
    QTest::newRow("no registration, no own Peppol ID") << 11 << QStringLiteral("発行者の Peppol ID");
    QTest::newRow("a rate the rule rounds to zero") << 12 << QStringLiteral("税率 0.4% の消費税額は、JP PINT の規則");
}

void TestPint::refusals()
{
    QFETCH(int, change);
    QFETCH(QString, says);
    BillCalc::Bill b = bill(QStringLiteral("作業|1000|1|10"), Prices::Zeinuki, Rounding::Kirisute);
    Invoice::Document d = document();
    PintWriter::Options options = to();
    switch (change) {
    case 0: d.kind = Invoice::Kind::Ryoshusho; break;
    case 1: d.kind = Invoice::Kind::Nohinsho; break;
    case 2: d.simplified = true; break;
    case 3: d.withholding = true; break;
    case 4: d.issuer.registration.clear(); options.sellerEndpoint = "0188:1234567890123"; break;
    case 5: d.issuer.registration = "T1234567890123"; break;
    case 6: d.recipient.clear(); break;
    case 7: b.insert(1, {"謎", "abc", "1", Category::Hyojun}); break;
    case 8: b.assign({}); break;
    case 9: options.buyerEndpoint.clear(); break;
    case 10: options.buyerEndpoint = "0188 123"; break;
    case 11: d.issuer.registration.clear(); break;
    case 12: // 0.4 % of ¥1,000 is a tax of ¥4; the rules take a rate below 0.5 % as zero
        QVERIFY(b.setRate(Category::Hyojun, "0.4"));
        break;
    }
    const PintWriter::Written w = PintWriter::write(b, d, options);
    QVERIFY(!w.ok());
    QVERIFY(w.xml.empty());
    QVERIFY2(s(w.refusal).contains(says), qPrintable(s(w.refusal)));
}

void TestPint::textsAreEscaped()
{
    QCOMPARE(s(PintWriter::escape("a<b>&\"c\"'d'\x01\r\n\tz")), QStringLiteral("a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;&#13;\n\tz"));
    const BillCalc::Bill b = bill(QStringLiteral("<script>&amp|100|1|10"), Prices::Zeinuki, Rounding::Kirisute);
    Invoice::Document d = document();
    d.recipient = "A&B <Co>";
    const PintWriter::Written w = PintWriter::write(b, d, to());
    QVERIFY(w.ok());
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        QSKIP("needs xmllint (libxml2-utils)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(w.xml));
    f.close();
    QCOMPARE(xpath(path, element(QStringLiteral("Invoice/InvoiceLine/Item/Name"))), QStringLiteral("<script>&amp"));
    QCOMPARE(xpath(path, element(QStringLiteral("Invoice/AccountingCustomerParty/Party/PartyLegalEntity/RegistrationName"))),
             QStringLiteral("A&B <Co>"));
}

void TestPint::correctionNamesTheInvoiceItReplaces()
{
    const BillCalc::Bill b = bill(QStringLiteral("作業|1000|1|10"), Prices::Zeinuki, Rounding::Kirisute);
    const PintWriter::Written w = PintWriter::write(b, document(), to(EInvoice::Reference{"000041", {2026, 12, 10}}));
    QVERIFY(w.ok());
    const QString xml = s(w.xml);
    QVERIFY(xml.contains(QStringLiteral("<cac:BillingReference>\n    <cac:InvoiceDocumentReference>\n      <cbc:ID>000041</cbc:ID>\n"
                                        "      <cbc:IssueDate>2026-12-10</cbc:IssueDate>")));
    QVERIFY(xml.contains(QStringLiteral("<cbc:ID>000042</cbc:ID>")));
    QVERIFY(!s(PintWriter::write(b, document(), to()).xml).contains(QStringLiteral("BillingReference")));
}

QTEST_GUILESS_MAIN(TestPint)
#include "tst_pint.moc"
