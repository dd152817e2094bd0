// The bill as CSV and as tab-separated text: the exact bytes written, every kind of 品名 read
// back to the same bill in both forms, the leniency with hand-made files, and the problems
// that refuse a text with the line they are on.
#include "BillCsv.h"

#include <QtTest>

using namespace BillCalc;
using BillCsv::Form;
using BillCsv::Problem;

Q_DECLARE_METATYPE(BillCsv::Form)
Q_DECLARE_METATYPE(BillCsv::Problem)

namespace {

std::string bytes(const QByteArray& text) { return text.toStdString(); }

Bill billOf(std::vector<Line> lines, Prices prices = Prices::Zeinuki, Rounding rounding = Rounding::Kirisute)
{
    Bill bill;
    bill.setPrices(prices);
    bill.setRounding(rounding);
    bill.assign(std::move(lines));
    return bill;
}

} // namespace

class TestBillCsv : public QObject {
    Q_OBJECT
private slots:
    void writesTheFormSpreadsheetsOpen();
    void roundTrip_data();
    void roundTrip();
    void loneCarriageReturnInAName_data();
    void loneCarriageReturnInAName();
    void handMadeFiles_data();
    void handMadeFiles();
    void bareRateNumbersFollowTheBill_data();
    void bareRateNumbersFollowTheBill();
    void problems_data();
    void problems();
};

void TestBillCsv::writesTheFormSpreadsheetsOpen()
{
    const Bill bill = billOf({{"りんご, 青森産", "120", "3", Category::Keigen},
                              {"\"特選\" 箱", "¥1,500", "1", Category::Hyojun},
                              {"送料", "abc", "1", Category::Taishogai}},
                             Prices::Zeinuki, Rounding::Shishagonyu);
    QCOMPARE(BillCsv::write(bill, Form::Csv),
             bytes("\xEF\xBB\xBF"
                   "品名,単価,数量,税率,金額\r\n"
                   "\"りんご, 青森産\",120,3,8% 軽減,360\r\n"
                   "\"\"\"特選\"\" 箱\",\"¥1,500\",1,10%,1500\r\n"
                   "送料,abc,1,対象外,\r\n"
                   "\r\n"
                   "価格,税抜（外税）\r\n"
                   "端数処理,四捨五入\r\n"
                   "\r\n"
                   "区分,税抜,消費税,明細ごとの税,税込\r\n"
                   "10%,1500,150,150,1650\r\n"
                   "8% 軽減,360,29,29,389\r\n"
                   "対象外,0,0,0,0\r\n"
                   "合計,1860,179,179,2039\r\n"
                   "計算から除いた行,1\r\n"));
    QCOMPARE(BillCsv::write(bill, Form::Tsv),
             bytes("品名\t単価\t数量\t税率\t金額\n"
                   "りんご, 青森産\t120\t3\t8% 軽減\t360\n"
                   "\"\"\"特選\"\" 箱\"\t¥1,500\t1\t10%\t1500\n"
                   "送料\tabc\t1\t対象外\t\n"
                   "\n"
                   "価格\t税抜（外税）\n"
                   "端数処理\t四捨五入\n"
                   "\n"
                   "区分\t税抜\t消費税\t明細ごとの税\t税込\n"
                   "10%\t1500\t150\t150\t1650\n"
                   "8% 軽減\t360\t29\t29\t389\n"
                   "対象外\t0\t0\t0\t0\n"
                   "合計\t1860\t179\t179\t2039\n"
                   "計算から除いた行\t1\n"));
}

void TestBillCsv::roundTrip_data()
{
    QTest::addColumn<Form>("form");
    for (Form form : {Form::Csv, Form::Tsv})
        QTest::newRow(form == Form::Csv ? "csv" : "tsv") << form;
}

void TestBillCsv::roundTrip()
{
    QFETCH(Form, form);
    const std::vector<Line> lines{
        {"comma, inside", "1,234", "2", Category::Hyojun},
        {"quote \" inside \"\"", "-500", "1", Category::Keigen},
        {"CRLF\r\nLF\nCR\r", "100", "0.5", Category::Taishogai},
        {"tab\tinside", "¥100", "", Category::Keigen},
        {"  blanks around  ", " 100 ", " 3 ", Category::Hyojun},
        {"", "", "1", Category::Hyojun},     // a blank line
        {"価格", "1", "1", Category::Hyojun}, // the options' key as a name
        {"", "not a number", "x", Category::Hyojun},
        {"\"", "\"", "\"\"", Category::Keigen},
        {"絵文字 \U0001F600", "1E+3", "1", Category::Hyojun},
    };
    for (Prices prices : {Prices::Zeinuki, Prices::Zeikomi}) {
        for (Rounding rounding : {Rounding::Kirisute, Rounding::Shishagonyu, Rounding::Kiriage}) {
            const Bill bill = billOf(lines, prices, rounding);
            const std::string text = BillCsv::write(bill, form);
            const BillCsv::Outcome read = BillCsv::read(text, form, Bill());
            QCOMPARE(read.problem, Problem::None);
            QVERIFY(read.contents->lines == lines);
            QCOMPARE(read.contents->prices, std::optional(prices));
            QCOMPARE(read.contents->rounding, std::optional(rounding));
            // Written again from what was read: the same text.
            QCOMPARE(BillCsv::write(billOf(read.contents->lines, prices, rounding), form), text);
        }
    }
}

void TestBillCsv::loneCarriageReturnInAName_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("name");
    for (Form form : {Form::Csv, Form::Tsv}) {
        const char* tag = form == Form::Csv ? "csv" : "tsv";
        QTest::addRow("%s, inside", tag) << form << "上段\r下段";
        QTest::addRow("%s, at the end", tag) << form << "品名\r";
        QTest::addRow("%s, alone", tag) << form << "\r";
    }
}

void TestBillCsv::loneCarriageReturnInAName()
{
    // A CR without LF is a line end to a reader: written inside quotes, it stays in the one 品名.
    QFETCH(Form, form);
    QFETCH(QString, name);
    const std::vector<Line> lines{{name.toStdString(), "100", "2", Category::Keigen}, {"次", "5", "1", Category::Hyojun}};
    const std::string text = BillCsv::write(billOf(lines), form);
    QVERIFY(text.find('"' + name.toStdString() + '"') != std::string::npos);
    const BillCsv::Outcome read = BillCsv::read(text, form, Bill());
    QCOMPARE(read.problem, Problem::None);
    QCOMPARE(read.contents->lines.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(read.contents->lines[0].name), name);
    QVERIFY(read.contents->lines == lines);
}

void TestBillCsv::handMadeFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines"); // "name|price|quantity|category"
    QTest::addColumn<QString>("options");   // "prices rounding", "-" where absent

    QTest::newRow("no byte-order mark, LF")
        << QByteArray("品名,単価,数量,税率,金額\na,100,2,10%,200\n") << QStringList{"a|100|2|0"} << "- -";
    QTest::newRow("lone CR line ends")
        << QByteArray("品名,単価,数量,税率\ra,100,2,8%\rb,5,1,\r") << QStringList{"a|100|2|1", "b|5|1|0"} << "- -";
    QTest::newRow("columns in another order, blanks in the header")
        << QByteArray("\xEF\xBB\xBF 税率 ,金額,単価,品名\r\n対象外,999,300,切手\r\n")
        << QStringList{"切手|300|1|2"} << "- -";
    QTest::newRow("only 単価") << QByteArray("単価\n100\n\n200") << QStringList{"|100|1|0", "|200|1|0"} << "- -";
    QTest::newRow("rates as people write them")
        << QByteArray("品名,単価,税率\na,1,8%\nb,1,※8%\nc,1,軽減税率\nd,1,非課税\ne,1,標準\nf,1,5％\ng,1,10\nh,1,\u3000\n")
        << QStringList{"a|1|1|1", "b|1|1|1", "c|1|1|1", "d|1|1|2", "e|1|1|0", "f|1|1|0", "g|1|1|0", "h|1|1|0"}
        << "- -";
    QTest::newRow("short and long records")
        << QByteArray("品名,単価,数量,税率\na\nb,1,2,10%,extra,more\n") << QStringList{"a|||0", "b|1|2|0"} << "- -";
    QTest::newRow("options without the summary")
        << QByteArray("品名,単価\na,1\n\n価格,内税\n端数処理,切上げ\n") << QStringList{"a|1|1|0"} << "1 2";
    QTest::newRow("stale summary is not read")
        << QByteArray("品名,単価\na,1\n\n区分,税抜\n10%,999999\nnonsense\n") << QStringList{"a|1|1|0"} << "- -";
    QTest::newRow("header only") << QByteArray("品名,単価,数量,税率,金額\r\n") << QStringList{} << "- -";
}

void TestBillCsv::handMadeFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, options);
    const BillCsv::Outcome read = BillCsv::read(text.toStdString(), Form::Csv, Bill());
    QCOMPARE(read.problem, Problem::None);
    QStringList got;
    for (const Line& line : read.contents->lines)
        got << QString::fromStdString(line.name + "|" + line.price + "|" + line.quantity + "|" +
                                      std::to_string(static_cast<int>(line.category)));
    QCOMPARE(got, lines);
    const auto p = read.contents->prices;
    const auto r = read.contents->rounding;
    QCOMPARE(QStringLiteral("%1 %2").arg(p ? QString::number(static_cast<int>(*p)) : "-",
                                         r ? QString::number(static_cast<int>(*r)) : "-"),
             options);
}

void TestBillCsv::bareRateNumbersFollowTheBill_data()
{
    QTest::addColumn<QString>("standard"); // the rates of the bill read into
    QTest::addColumn<QString>("reduced");
    QTest::addColumn<QString>("rate"); // the 税率 field
    QTest::addColumn<int>("category");
    QTest::newRow("the bill's reduced rate") << "10" << "6.5" << "6.5%" << 1;
    QTest::newRow("the usual reduced rate, not the bill's") << "10" << "6.5" << "8" << 0;
    QTest::newRow("the bill's standard rate") << "12" << "6.5" << "12%" << 0;
    QTest::newRow("both rates the same") << "10" << "10" << "10" << 0;
    QTest::newRow("軽減 wins over the number") << "10" << "6.5" << "10% 軽減" << 1;
}

void TestBillCsv::bareRateNumbersFollowTheBill()
{
    QFETCH(QString, standard);
    QFETCH(QString, reduced);
    QFETCH(QString, rate);
    Bill bill;
    QVERIFY(bill.setRate(Category::Hyojun, standard.toStdString()));
    QVERIFY(bill.setRate(Category::Keigen, reduced.toStdString()));
    const std::string text = "品名,単価,税率\na,100," + rate.toStdString() + "\n";
    const BillCsv::Outcome read = BillCsv::read(text, Form::Csv, bill);
    QCOMPARE(read.problem, Problem::None);
    QCOMPARE(read.contents->lines.size(), std::size_t(1));
    QTEST(static_cast<int>(read.contents->lines[0].category), "category");
}

void TestBillCsv::problems_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<int>("line");

    QTest::newRow("Shift_JIS") << QByteArray("\x95\x69\x96\xbc,\x92\x50\x89\xbf\r\n") << Problem::NotUtf8 << 1;
    QTest::newRow("overlong UTF-8") << QByteArray("単価\n\xC0\xAF\n") << Problem::NotUtf8 << 1;
    QTest::newRow("surrogate in UTF-8") << QByteArray("単価\n\xED\xA0\x80\n") << Problem::NotUtf8 << 1;
    QTest::newRow("empty") << QByteArray() << Problem::NoHeader << 1;
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << Problem::NoHeader << 1;
    QTest::newRow("no 単価 column") << QByteArray("品名,値段\na,1\n") << Problem::NoHeader << 1;
    QTest::newRow("unclosed quote")
        << QByteArray("品名,単価\na,1\n\"b\nc,2\n") << Problem::UnclosedQuote << 3;
    QTest::newRow("text after a quote")
        << QByteArray("品名,単価\n\"a\nb\"x,1\n") << Problem::TextAfterQuote << 3;
    QTest::newRow("unknown rate after a multi-line name")
        << QByteArray("品名,単価,税率\n\"a\r\nb\",1,10%\nc,1,abc\n") << Problem::UnknownRate << 4;
    QTest::newRow("unknown prices option")
        << QByteArray("品名,単価\na,1\n\n価格,どちらでもない\n") << Problem::UnknownOption << 4;
    QTest::newRow("unknown rounding option")
        << QByteArray("品名,単価\na,1\n\n端数処理,銀行型\n") << Problem::UnknownOption << 4;
}

void TestBillCsv::problems()
{
    QFETCH(QByteArray, text);
    const BillCsv::Outcome read = BillCsv::read(text.toStdString(), Form::Csv, Bill());
    QVERIFY(!read.contents);
    QTEST(read.problem, "problem");
    QTEST(static_cast<int>(read.line), "line");
}

QTEST_APPLESS_MAIN(TestBillCsv)
#include "tst_billcsv.moc"
