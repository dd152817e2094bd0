// The bill as CSV and as tab-separated text: the exact bytes written, every kind of 品名 read
// back to the same bill in both forms, the leniency with hand-made files (Shift_JIS, rows
// appended after the options, full-width numbers, the file's own rates), the problems that
// refuse a text with the line they are on, rows pasted from a spreadsheet, the journal of the
// bill in progress cut off anywhere, cells a spreadsheet would run as formulas, and the one rule
// by which every part of the program opens a bill file.
#include "core/BillClipboard.h"
#include "core/BillFile.h"
#include "settings/BillJournal.h"

#include <QtTest>

using namespace BillCalc;
using BillCsv::Form;
using BillCsv::Problem;

// Pins down the exact text the bill writer produces and what the reader, the clipboard paste, the
// journal and the file opener make of text, by comparing strings and line lists. Nearly each test
// is a pair: the _data slot fills a table of rows, and the slot of the same name without the
// suffix runs once per row. Expected lines travel as "name|price|quantity|category" strings, which
// describe() and linesOf() convert from and to Line vectors. The usual path is billOf() to build a
// bill, BillCsv::write to get text, BillCsv::read to get an Outcome, then a check of the problem
// before the contents are dereferenced. Qt Test can carry the Form, Problem and Encoding enums in
// its table columns because they are declared as metatypes here, ahead of the first column that
// uses them.
Q_DECLARE_METATYPE(BillCsv::Form)
Q_DECLARE_METATYPE(BillCsv::Problem)
Q_DECLARE_METATYPE(BillCsv::Encoding)

namespace {

// Turns a literal into the std::string type that BillCsv::write returns, so QCOMPARE has the same
// type on both sides. A QByteArray made from a plain literal ends at the first NUL, so expected
// texts given this way must hold none.
std::string bytes(const QByteArray& text) { return text.toStdString(); }

// The bill keeps the default rates, 10 and 8, unless a test sets others afterwards; the expected
// percentages and totals below depend on that.
Bill billOf(std::vector<Line> lines, Prices prices = Prices::Zeinuki, Rounding rounding = Rounding::Kirisute)
{
    Bill bill;
    bill.setPrices(prices);
    bill.setRounding(rounding);
    bill.assign(std::move(lines));
    return bill;
}

// "name|price|quantity|category" a line, category 0 標準, 1 軽減, 2 対象外.
QStringList describe(const std::vector<Line>& lines)
{
    // The strings are compared exactly, so blanks, full-width digits and line breaks in a field
    // all count. A "|" inside a name does no harm here, since both sides of a comparison get it
    // alike.
    QStringList got;
    for (const Line& line : lines)
        got << QString::fromStdString(line.name + "|" + line.price + "|" + line.quantity + "|" +
                                      std::to_string(static_cast<int>(line.category)));
    return got;
}

// The inverse of describe(), for table rows that describe a bill to be built. Each string needs
// four fields split by "|", the last a category number: "a|1|1|0" gives name a, price 1, quantity
// 1, 標準. A name holding "|" would shift the fields, and fewer than four would index past the end
// of the list.
std::vector<Line> linesOf(const QStringList& described)
{
    std::vector<Line> lines;
    for (const QString& text : described) {
        const QStringList f = text.split(QLatin1Char('|'));
        lines.push_back({f[0].toStdString(), f[1].toStdString(), f[2].toStdString(),
                         static_cast<Category>(f[3].toInt())});
    }
    return lines;
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there to run
// at all. A slot and its table must share a name, with _data added for the table.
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
    void shiftJis_data();
    void shiftJis();
    void ratesInTheFile_data();
    void ratesInTheFile();
    void ratesRoundTrip_data();
    void ratesRoundTrip();
    void blankLinesAtTheEndNotWritten_data();
    void blankLinesAtTheEndNotWritten();
    void pasteRows_data();
    void pasteRows();
    void singleValue_data();
    void singleValue();
    void journalCutAnywhere();
    void formulaCells_data();
    void formulaCells();
    void openTakesOneRule_data();
    void openTakesOneRule();
};

void TestBillCsv::writesTheFormSpreadsheetsOpen()
{
    const Bill bill = billOf({{"りんご, 青森産", "120", "3", Category::Keigen},
                              {"\"特選\" 箱", "¥1,500", "1", Category::Hyojun},
                              {"送料", "abc", "1", Category::Taishogai}},
                             Prices::Zeinuki, Rounding::Shishagonyu);
    // The amounts by hand: 120 × 3 = 360, whose 8% is 28.8 and becomes 29 under 四捨五入; 1,500 × 10%
    // = 150. Together 1860 + 179 = 2039. The price "abc" gives no amount, so that 金額 is empty, the
    // line adds nothing to 対象外, and it is the 1 counted in 計算から除いた行.
    QCOMPARE(BillCsv::write(bill, Form::Csv),
             bytes("\xEF\xBB\xBF"
                   "品名,単価,数量,税率,金額\r\n"
                   "\"りんご, 青森産\",120,3,8% 軽減,360\r\n"
                   "\"\"\"特選\"\" 箱\",\"¥1,500\",1,10%,1500\r\n"
                   "送料,abc,1,対象外,\r\n"
                   "\r\n"
                   "価格,税抜（外税）\r\n"
                   "端数処理,四捨五入\r\n"
                   "標準税率,10\r\n"
                   "軽減税率,8\r\n"
                   "\r\n"
                   "区分,税抜,消費税,明細ごとの税,税込\r\n"
                   "10%,1500,150,150,1650\r\n"
                   "8% 軽減,360,29,29,389\r\n"
                   "対象外,0,0,0,0\r\n"
                   "合計,1860,179,179,2039\r\n"
                   "計算から除いた行,1\r\n"));
    // The tab-separated form has no byte-order mark and ends its records with LF. A comma is no
    // separator here, so the first name and ¥1,500 stand without the quotes they need as CSV; the
    // name with quotes in it still gets them.
    QCOMPARE(BillCsv::write(bill, Form::Tsv),
             bytes("品名\t単価\t数量\t税率\t金額\n"
                   "りんご, 青森産\t120\t3\t8% 軽減\t360\n"
                   "\"\"\"特選\"\" 箱\"\t¥1,500\t1\t10%\t1500\n"
                   "送料\tabc\t1\t対象外\t\n"
                   "\n"
                   "価格\t税抜（外税）\n"
                   "端数処理\t四捨五入\n"
                   "標準税率\t10\n"
                   "軽減税率\t8\n"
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
    // Each line puts one hazard in a field: the separators of both forms, quotes, each kind of
    // line end, blanks at the edges, text that is no number. The fields must come back character
    // for character, so " 100 " keeps its blanks and "1,234" its comma. The blank line survives
    // because others follow it; at the end of the bill it would not be written.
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
    // All six pairs of options are tried, so a label that the writer gives one option and the
    // reader takes for another shows up here.
    for (Prices prices : {Prices::Zeinuki, Prices::Zeikomi}) {
        for (Rounding rounding : {Rounding::Kirisute, Rounding::Shishagonyu, Rounding::Kiriage}) {
            const Bill bill = billOf(lines, prices, rounding);
            const std::string text = BillCsv::write(bill, form);
            // Read against a new bill, so the options checked below can only come from the text
            // itself.
            const BillCsv::Outcome read = BillCsv::read(text, form, Bill());
            // The problem is checked first because QCOMPARE leaves the test when it fails; the
            // contents are then dereferenced only after a successful read. The other tests keep
            // the same order.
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
        // addRow formats the row's name like printf, which gives the csv and tsv rows separate
        // names for the same case.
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
    // A CR first is a formula's start to a spreadsheet: it has an apostrophe in front.
    const std::string written = (name.startsWith(QLatin1Char('\r')) ? "'" : "") + name.toStdString();
    // Looks for the name with its quotes around it. Finding the name alone would not show that it
    // was quoted, and an unquoted CR would break the record in two on reading.
    QVERIFY(text.find('"' + written + '"') != std::string::npos);
    const BillCsv::Outcome read = BillCsv::read(text, form, Bill());
    QCOMPARE(read.problem, Problem::None);
    // Two lines written, two read: had the CR ended a record, the count would differ.
    QCOMPARE(read.contents->lines.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(read.contents->lines[0].name), name);
    QVERIFY(read.contents->lines == lines);
}

void TestBillCsv::handMadeFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines"); // "name|price|quantity|category"
    QTest::addColumn<QString>("options");   // "prices rounding", "-" where absent

    // Without an options block both options stay unset, which the last column shows as "- -"; the
    // reader reports what the file says and does not fill in defaults.
    QTest::newRow("no byte-order mark, LF")
        << QByteArray("品名,単価,数量,税率,金額\na,100,2,10%,200\n") << QStringList{"a|100|2|0"} << "- -";
    // The second record ends in a comma, so its 税率 field is there but empty, and an empty rate
    // means 標準.
    QTest::newRow("lone CR line ends")
        << QByteArray("品名,単価,数量,税率\ra,100,2,8%\rb,5,1,\r") << QStringList{"a|100|2|1", "b|5|1|0"} << "- -";
    // Columns are found by their header text after blanks around it are dropped, not by position.
    // The 999 under 金額 is not taken over: the line read has 300 and a quantity of 1, as there is
    // no 数量 column.
    QTest::newRow("columns in another order, blanks in the header")
        << QByteArray("\xEF\xBB\xBF 税率 ,金額,単価,品名\r\n対象外,999,300,切手\r\n")
        << QStringList{"切手|300|1|2"} << "- -";
    // 単価 is the one column this header has, and that is enough. The empty record between the
    // prices is skipped and makes no line.
    QTest::newRow("only 単価") << QByteArray("単価\n100\n\n200") << QStringList{"|100|1|0", "|200|1|0"} << "- -";
    // Words and numbers in one column: 軽減 or 8 gives category 1, 非課税 gives 2, 標準 or 10 gives 0.
    // Full-width １０％ counts as 10, and a field holding just an ideographic space counts as empty,
    // so 標準.
    QTest::newRow("rates as people write them")
        << QByteArray("品名,単価,税率\na,1,8%\nb,1,※8%\nc,1,軽減税率\nd,1,非課税\ne,1,標準\nf,1,１０％\ng,1,10\nh,1,\u3000\n")
        << QStringList{"a|1|1|1", "b|1|1|1", "c|1|1|1", "d|1|1|2", "e|1|1|0", "f|1|1|0", "g|1|1|0", "h|1|1|0"}
        << "- -";
    // A record too short to reach the 数量 column gets an empty quantity, not 1; the 1 is for a
    // header that has no such column. Fields beyond the header are dropped.
    QTest::newRow("short and long records")
        << QByteArray("品名,単価,数量,税率\na\nb,1,2,10%,extra,more\n") << QStringList{"a|||0", "b|1|2|0"} << "- -";
    // Other spellings than the writer's own are taken: 内税 reads as 税込 (1) and 切上げ as 切り上げ (2).
    QTest::newRow("options without the summary")
        << QByteArray("品名,単価\na,1\n\n価格,内税\n端数処理,切上げ\n") << QStringList{"a|1|1|0"} << "1 2";
    // The 合計 of 999999 must neither turn into a line nor be reported, since the amounts follow
    // from the lines.
    QTest::newRow("stale summary is not read")
        << QByteArray("品名,単価\na,1\n\n区分,税抜\n10%,999999\n8% 軽減,1\n対象外,1\n合計,999999\n計算から除いた行,0\n")
        << QStringList{"a|1|1|0"} << "- -";
    QTest::newRow("header only") << QByteArray("品名,単価,数量,税率,金額\r\n") << QStringList{} << "- -";
    QTest::newRow("a row appended after the options")
        << QByteArray("品名,単価\na,1\n\n価格,内税\nb,2\n") << QStringList{"a|1|1|0", "b|2|1|0"} << "1 -";
    // Ordinary records are picked up again after the summary's last row, with or without an empty
    // record between. A second summary is skipped in the same way, so "合計,6" does not become a
    // line named 合計.
    QTest::newRow("rows appended after the summary, which is still not read")
        << QByteArray("品名,単価,数量,税率\na,1,1,10%\n\n価格,税抜\n\n区分,税抜\n10%,1\n8% 軽減,0\n対象外,0\n"
                      "合計,1\n計算から除いた行,0\nb,5,2,8%\n\nc,1,1,対象外\n\n区分,税抜\n合計,6\n")
        << QStringList{"a|1|1|0", "b|5|2|1", "c|1|1|2"} << "0 -";
    // The price and quantity keep the characters typed, while the rate is turned into a category:
    // ８％ and 8 both give 1, and １０ gives 0.
    QTest::newRow("full-width numbers kept as typed, rates read")
        << QByteArray("品名,単価,数量,税率\na,１，２３４,２,８％\nb,￥１００,１,１０\nc,－５,０．５,8\n")
        << QStringList{"a|１，２３４|２|1", "b|￥１００|１|0", "c|－５|０．５|1"} << "- -";
}

void TestBillCsv::handMadeFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, options);
    const BillCsv::Outcome read = BillCsv::read(text.toStdString(), Form::Csv, Bill());
    QCOMPARE(read.problem, Problem::None);
    QCOMPARE(describe(read.contents->lines), lines);
    const auto p = read.contents->prices;
    const auto r = read.contents->rounding;
    // An option missing from the file prints as "-", which keeps it apart from option 0: "0 -"
    // means 税抜 was given and the rounding was not.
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
    // A bare number is compared with the two rates of the bill passed to read. With 10 and 6.5 in
    // the bill, 6.5% is 軽減, while 8 matches neither and has to be refused, although it is a usual
    // rate.
    QTest::newRow("the bill's reduced rate") << "10" << "6.5" << "6.5%" << 1;
    QTest::newRow("the usual reduced rate, not the bill's: refused") << "10" << "6.5" << "8" << -1;
    QTest::newRow("a rate of neither: refused") << "10" << "8" << "5%" << -1;
    QTest::newRow("no tax written as 0%: refused") << "10" << "8" << "0%" << -1;
    QTest::newRow("the bill's standard rate") << "12" << "6.5" << "12%" << 0;
    // When both rates match, the number alone cannot decide and 標準 is taken.
    QTest::newRow("both rates the same") << "10" << "10" << "10" << 0;
    // The word is looked at before the number: 10 is this bill's standard rate, yet the line is
    // 軽減.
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
    QFETCH(int, category);
    if (category < 0) { // a number that is neither rate is never taxed at one of them
        QCOMPARE(read.problem, Problem::UnknownRate);
        QCOMPARE(read.line, std::size_t(2));
        return;
    }
    QCOMPARE(read.problem, Problem::None);
    QCOMPARE(read.contents->lines.size(), std::size_t(1));
    QCOMPARE(static_cast<int>(read.contents->lines[0].category), category);
}

void TestBillCsv::problems_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<int>("line");

    // ED A0 80 is the three-byte form of the surrogate U+D800, which has no place in UTF-8, so the
    // bytes must not pass as a character.
    QTest::newRow("surrogate in UTF-8, cut-off Shift_JIS") << QByteArray("単価\n1\n\xED\xA0\x80\n") << Problem::NotUtf8 << 3;
    // An empty text still has a line to point at: line numbers start at 1.
    QTest::newRow("empty") << QByteArray() << Problem::NoHeader << 1;
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << Problem::NoHeader << 1;
    QTest::newRow("no 単価 column") << QByteArray("品名,値段\na,1\n") << Problem::NoHeader << 1;
    // The reported line is the one where the quote opens, 3, not the end of the text where it is
    // found to be missing.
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
    // 600 is a number but above the highest rate taken, 500. The empty record counts as a line
    // too: header 1, a 2, empty 3, 価格 4, 標準税率 5.
    QTest::newRow("standard rate above 500")
        << QByteArray("品名,単価\na,1\n\n価格,税抜\n標準税率,600\n") << Problem::UnknownOption << 5;
    QTest::newRow("reduced rate not a number")
        << QByteArray("品名,単価\na,1\n\n軽減税率,abc\n") << Problem::UnknownOption << 4;
    QTest::newRow("negative rate") << QByteArray("品名,単価\na,1\n\n標準税率,-1\n") << Problem::UnknownOption << 4;
    QTest::newRow("empty rate") << QByteArray("品名,単価\na,1\n\n標準税率,\n") << Problem::UnknownOption << 4;
    // Skipping the summary must not lose count of lines: 区分 is on 4, 合計 on 5, the appended record
    // on 6.
    QTest::newRow("unknown rate in a row appended after the summary")
        << QByteArray("品名,単価,税率\na,1,10%\n\n区分,税抜\n合計,1\nb,1,十\n") << Problem::UnknownRate << 6;
    // Neither UTF-8 nor Shift_JIS: the line of the first bad byte of the reading that went
    // further.
    QTest::newRow("UTF-8, bad byte on line 4")
        << QByteArray("品名,単価\na,1\nb,2\nc\xff,3\n") << Problem::NotUtf8 << 4;
    // The literal is split before "a,1" because a hex escape takes every hex digit that follows:
    // \x0aa would be read as one escape instead of a line feed and an a.
    QTest::newRow("Shift_JIS, bad byte on line 3")
        << QByteArray("\x95i\x96\xbc,\x92P\x89\xbf\x0d\x0a" "a,1\x0d\x0a\x82\xa0\xff,1\x0d\x0a")
        << Problem::NotUtf8 << 3;
    QTest::newRow("Shift_JIS cut off at the end")
        << QByteArray("\x95i\x96\xbc,\x92P\x89\xbf\r\na,1\r\nb,2\r\n\x82") << Problem::NotUtf8 << 4;
    QTest::newRow("byte-order mark: UTF-8 only, Shift_JIS not tried")
        << QByteArray("\xEF\xBB\xBF品名,単価\na,1\n\x95i,2\n") << Problem::NotUtf8 << 3;
    // The line break inside the quoted name counts here as well, so the line of a bad byte agrees
    // with the line numbers of the other problems.
    QTest::newRow("bad byte after a name of two lines")
        << QByteArray("品名,単価\n\"a\r\nb\",1\nc\xff,1\n") << Problem::NotUtf8 << 4;
    QTest::newRow("lone CR line ends") << QByteArray("品名,単価\ra,1\rb\xff\r") << Problem::NotUtf8 << 3;
}

void TestBillCsv::problems()
{
    QFETCH(QByteArray, text);
    const BillCsv::Outcome read = BillCsv::read(text.toStdString(), Form::Csv, Bill());
    // A refused text gives no contents at all, not the lines read up to the problem.
    QVERIFY(!read.contents);
    QTEST(read.problem, "problem");
    // The line is cast because QTEST needs the value to have the very type of the column, which is
    // int.
    QTEST(static_cast<int>(read.line), "line");
}

void TestBillCsv::shiftJis_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<BillCsv::Encoding>("encoding");
    // As a spreadsheet on Japanese Windows saves it: kanji, full-width digits, half-width
    // katakana, an NEC circled digit, the yen sign as the backslash byte 0x5C.
    QTest::newRow("Shift_JIS with kanji names")
        << QByteArray("\x95i\x96\xbc,\x92P\x89\xbf,\x90\x94\x97\xca,\x90\xc5\x97\xa6\x0d\x0a\x93\xc1\x91I\x82\xe8"
                      "\x82\xf1\x82\xb2\x81i\x90\xc2\x90X\x81j,\"\\1,200\",3,8%\x0d\x0a\xb6\xc0\xb6\xc5 \xc9\xb0\xc4,"
                      "\x82Q\x82T\x82O,1,10%\x0d\x0a\x87@\x8a\xdb\x90\x94\x8e\x9a,100,1,\x91\xce\x8f\xdb\x8aO\x0d\x0a")
        << QStringList{"特選りんご（青森）|\\1,200|3|1", "ｶﾀｶﾅ ﾉｰﾄ|２５０|1|0", "①丸数字|100|1|2"}
        << BillCsv::Encoding::ShiftJis;
    QTest::newRow("ASCII alone is UTF-8") << QByteArray("単価\n100\n").mid(0) << QStringList{"|100|1|0"}
                                           << BillCsv::Encoding::Utf8;
    // The bytes of アイ in UTF-8 (E3 82 A2 E3 82 A4) also form valid Shift_JIS, so the text alone
    // fits both. UTF-8 has to win, or the name would come out as other characters.
    QTest::newRow("UTF-8 that is also Shift_JIS stays UTF-8")
        << QByteArray("品名,単価\nアイ,1\n") << QStringList{"アイ|1|1|0"} << BillCsv::Encoding::Utf8;
}

void TestBillCsv::shiftJis()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    const BillCsv::Outcome read = BillCsv::read(text.toStdString(), Form::Csv, Bill());
    QCOMPARE(read.problem, Problem::None);
    QCOMPARE(describe(read.contents->lines), lines);
    QTEST(read.contents->encoding, "encoding");
    // The amounts read from the Shift_JIS texts: 1,200 × 3 and ２５０.
    const Bill bill = billOf(read.contents->lines);
    if (read.contents->encoding == BillCsv::Encoding::ShiftJis) {
        // The price was kept as "\1,200" with its backslash, and the amount shows that the
        // calculation takes that character for a yen sign: 1200 × 3 = 3600.
        QCOMPARE(bill.result(0).amount.plain(), std::string("3600"));
        QCOMPARE(bill.result(1).amount.plain(), std::string("250"));
        // Written again as UTF-8 with the byte-order mark.
        QVERIFY(BillCsv::write(bill, Form::Csv).starts_with("\xEF\xBB\xBF品名,単価,数量,税率,金額\r\n特選りんご（青森）,"));
    }
}

void TestBillCsv::ratesInTheFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("rates"); // "standard reduced", "-" where the file gives none
    QTest::addColumn<QStringList>("lines");
    // The bill passed in has 10 and 8.
    QTest::newRow("the file's rates classify bare numbers")
        << QByteArray("品名,単価,税率\na,1,12%\nb,1,10\nc,1,12\nd,1,標準\n\n標準税率,12\n軽減税率,10\n") << "12 10"
        << QStringList{"a|1|1|0", "b|1|1|1", "c|1|1|0", "d|1|1|0"};
    QTest::newRow("no rates: the bill's") << QByteArray("品名,単価,税率\na,1,8\nb,1,10\n") << "- -"
                                          << QStringList{"a|1|1|1", "b|1|1|0"};
    // Each rate is settled on its own: 5 comes from the file, while 10 still matches the standard
    // rate of the bill passed in.
    QTest::newRow("only the reduced rate")
        << QByteArray("品名,単価,税率\na,1,5\nb,1,10\n\n軽減税率,5\n") << "- 5" << QStringList{"a|1|1|1", "b|1|1|0"};
    // Blanks and the percent sign are taken off, but the full-width digits stay as typed, hence
    // "１０ ８". The comparison is by value all the same: a line's ８ matches ８%, and 10 matches １０.
    QTest::newRow("full-width rates, percent signs and blanks")
        << QByteArray("品名,単価,税率\nx,1,８\ny,1,10\n\n標準税率, １０％ \n軽減税率,８%\n") << "１０ ８"
        << QStringList{"x|1|1|1", "y|1|1|0"};
    // 6.50 and 6.5 differ as text and are equal as numbers; the line must be matched by number.
    QTest::newRow("fractional rates")
        << QByteArray("品名,単価,税率\na,1,6.50\n\n標準税率,12.5\n軽減税率,6.5\n") << "12.5 6.5"
        << QStringList{"a|1|1|1"};
}

void TestBillCsv::ratesInTheFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, rates);
    QFETCH(QStringList, lines);
    const BillCsv::Outcome read = BillCsv::read(text.toStdString(), Form::Csv, Bill());
    QCOMPARE(read.problem, Problem::None);
    const auto& c = *read.contents;
    QCOMPARE(QStringLiteral("%1 %2").arg(c.standardRate ? QString::fromStdString(*c.standardRate) : "-",
                                         c.reducedRate ? QString::fromStdString(*c.reducedRate) : "-"),
             rates);
    QCOMPARE(describe(c.lines), lines);
}

void TestBillCsv::ratesRoundTrip_data()
{
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("reduced");
    QTest::newRow("the usual rates") << "10" << "8";
    QTest::newRow("other rates") << "12.5" << "6";
    // With both rates 8 the numbers say nothing, so the lines keep their categories only through
    // the word 軽減 that is written beside the reduced rate.
    QTest::newRow("the same rate twice") << "8" << "8";
    QTest::newRow("the standard rate is the usual reduced one") << "8" << "10";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("full-width") << "１０" << "８";
}

void TestBillCsv::ratesRoundTrip()
{
    QFETCH(QString, standard);
    QFETCH(QString, reduced);
    const std::vector<Line> lines{{"a", "100", "1", Category::Hyojun},
                                  {"b", "200", "2", Category::Keigen},
                                  {"c", "300", "1", Category::Taishogai},
                                  {"d", "50", "3", Category::Keigen}};
    for (Form form : {Form::Csv, Form::Tsv}) {
        Bill bill = billOf(lines);
        QVERIFY(bill.setRate(Category::Hyojun, standard.toStdString()));
        QVERIFY(bill.setRate(Category::Keigen, reduced.toStdString()));
        // Read against other rates: the file's own decide.
        Bill other;
        QVERIFY(other.setRate(Category::Hyojun, "6"));
        QVERIFY(other.setRate(Category::Keigen, "12.5"));
        const BillCsv::Outcome read = BillCsv::read(BillCsv::write(bill, form), form, other);
        QCOMPARE(read.problem, Problem::None);
        QCOMPARE(read.contents->standardRate, std::optional(standard.toStdString()));
        QCOMPARE(read.contents->reducedRate, std::optional(reduced.toStdString()));
        QCOMPARE(describe(read.contents->lines), describe(lines));
    }
}

void TestBillCsv::blankLinesAtTheEndNotWritten_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("written");
    // The second column is the number of lines expected in the file. A line counts as blank when
    // name and price are empty or just blanks and the quantity is empty or one.
    QTest::newRow("the empty line Enter adds") << QStringList{"a|1|1|0", "||1|0"} << 1;
    QTest::newRow("several, any rate, empty or full-width quantity")
        << QStringList{"a|1|1|0", "||1|1", "|||2", "\u3000| |１|0"} << 1;
    // Only the run at the end goes: of five lines the last is dropped, and the blank ones at the
    // start and in the middle are still written and read back, so 4 remain.
    QTest::newRow("blank lines between lines stay") << QStringList{"||1|0", "a|1|1|0", "||1|0", "b|2|1|0", "||1|0"}
                                                    << 4;
    // The price "x" gives no amount, but it is something the user typed, so the line stays.
    QTest::newRow("a line left out is not blank") << QStringList{"a|1|1|0", "|x|1|0"} << 2;
    QTest::newRow("a quantity alone is not blank") << QStringList{"a|1|1|0", "||2|0"} << 2;
    QTest::newRow("nothing but a blank line") << QStringList{"||1|0"} << 0;
}

void TestBillCsv::blankLinesAtTheEndNotWritten()
{
    QFETCH(QStringList, lines);
    QFETCH(int, written);
    const Bill bill = billOf(linesOf(lines));
    QCOMPARE(BillCsv::writtenLines(bill), std::size_t(written));
    const Bill kept = billOf(linesOf(lines.mid(0, written)));
    for (Form form : {Form::Csv, Form::Tsv}) {
        const std::string text = BillCsv::write(bill, form);
        // The whole texts are compared, summary included, so a dropped blank line may leave no
        // trace in the counts either.
        QCOMPARE(text, BillCsv::write(kept, form));
        QCOMPARE(describe(BillCsv::read(text, form, bill).contents->lines), lines.mid(0, written));
    }
}

void TestBillCsv::pasteRows_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reduced"); // the bill's reduced rate
    QTest::addColumn<QStringList>("lines");
    // Without a header the columns are taken in the order 品名, 単価, 数量, 税率. In the second row the 数量
    // cell is present but empty and stays empty; it does not become 1.
    QTest::newRow("three rows without a header")
        << QByteArray("りんご\t120\t3\t8%\nみかん\t80\t\t\n箱\t1,500\t1\t10%\n") << "8"
        << QStringList{"りんご|120|3|1", "みかん|80||0", "箱|1,500|1|0"};
    QTest::newRow("a header, CRLF, a trailing 金額")
        << QByteArray("品名\t単価\t数量\t税率\t金額\r\na\t100\t2\t8%\t216\r\nb\t5\t1\t対象外\t5\r\n") << "8"
        << QStringList{"a|100|2|1", "b|5|1|2"};
    QTest::newRow("a header in another order, without 数量")
        << QByteArray("単価\t品名\r\n100\ta\r\n") << "8" << QStringList{"a|100|1|0"};
    // Here the row ends before the 数量 cell, and the quantity is 1. An empty cell and a missing one
    // are thus told apart.
    QTest::newRow("short rows have a quantity of one")
        << QByteArray("a\t100\nb\n") << "8" << QStringList{"a|100|1|0", "b||1|0"};
    QTest::newRow("cells quoted as spreadsheets quote them")
        << QByteArray("\"two\nlines\"\t100\t1\t10%\n\"tab\there \"\"q\"\"\"\t5\t1\t軽減\n") << "8"
        << QStringList{"two\nlines|100|1|0", "tab\there \"q\"|5|1|1"};
    // A row of tabs alone has four empty cells and is skipped like an empty line.
    QTest::newRow("empty rows skipped")
        << QByteArray("\r\n\r\na\t1\r\n\t\t\t\r\nb\t2\r\n\r\n") << "8" << QStringList{"a|1|1|0", "b|2|1|0"};
    // The copied text also holds the header, the options and the summary; none of these may turn
    // into lines when it is pasted.
    QTest::newRow("the window's own copy gives its lines only")
        << QByteArray::fromStdString(BillCsv::write(
               billOf({{"a", "100", "2", Category::Keigen}, {"b", "1", "1", Category::Taishogai}}), Form::Tsv))
        << "8" << QStringList{"a|100|2|1", "b|1|1|2"};
    QTest::newRow("full-width numbers kept as typed")
        << QByteArray("a\t１，２３４\t２\t８％\n") << "8" << QStringList{"a|１，２３４|２|1"};
    QTest::newRow("bare numbers against the bill's rates")
        << QByteArray("a\t1\t1\t5\nb\t1\t1\t10\n") << "5" << QStringList{"a|1|1|1", "b|1|1|0"};
    QTest::newRow("only a header") << QByteArray("品名\t単価\n") << "8" << QStringList{};
    QTest::newRow("empty") << QByteArray() << "8" << QStringList{};
}

void TestBillCsv::pasteRows()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reduced);
    QFETCH(QStringList, lines);
    Bill bill;
    QVERIFY(bill.setRate(Category::Keigen, reduced.toStdString()));
    const BillCsv::Outcome pasted = BillCsv::pasteRows(text.toStdString(), bill);
    QCOMPARE(pasted.problem, Problem::None);
    QCOMPARE(describe(pasted.contents->lines), lines);
    // A paste adds lines to a bill already open, so no options may come with it, not even from the
    // window's own copy, which contains them.
    QVERIFY(!pasted.contents->prices && !pasted.contents->rounding && !pasted.contents->standardRate);

    // Rows that do not read: the problem and its line.
    const BillCsv::Outcome unknown = BillCsv::pasteRows("a\t1\t1\t10%\r\nb\t1\t1\t十\r\n", bill);
    QCOMPARE(unknown.problem, Problem::UnknownRate);
    QCOMPARE(unknown.line, std::size_t(2));
    QCOMPARE(BillCsv::pasteRows("a\t1\n\"b\t2\n", bill).problem, Problem::UnclosedQuote);
}

void TestBillCsv::singleValue_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray("りんご") << true << "りんご";
    QTest::newRow("one copied cell, CRLF") << QByteArray("1,234\r\n") << true << "1,234";
    QTest::newRow("one copied cell, LF") << QByteArray("abc\n") << true << "abc";
    // A quote is special only as the first character of a cell; further on it is an ordinary
    // character, as in 5" 箱.
    QTest::newRow("quotes inside a plain value") << QByteArray("5\" 箱") << true << "5\" 箱";
    // The quotes around the cell and the final CRLF go, and doubled quotes become single, while
    // the line break inside the cell stays.
    QTest::newRow("a quoted cell with a line break")
        << QByteArray("\"x \"\"y\"\"\nz\"\r\n") << true << "x \"y\"\nz";
    // Empty text is one empty cell, a value of its own; it must not be confused with no value,
    // which stands for several cells or a broken quote.
    QTest::newRow("empty") << QByteArray() << true << "";
    QTest::newRow("two cells") << QByteArray("a\tb") << false << "";
    QTest::newRow("two rows") << QByteArray("a\nb\n") << false << "";
    QTest::newRow("a quoted cell and another") << QByteArray("\"a\nb\"\tc\n") << false << "";
    QTest::newRow("an unclosed quote") << QByteArray("\"a\nb") << false << "";
    // The length 6 is passed because the literal holds NUL bytes, at the first of which QByteArray
    // would otherwise stop.
    QTest::newRow("a quoted cell, then a tab and a quote") << QByteArray("\"\0\0\"\t\"", 6) << false << "";
}

void TestBillCsv::singleValue()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, single);
    QFETCH(QString, value);
    const auto got = BillCsv::singleValue(text.toStdString());
    QCOMPARE(got.has_value(), single);
    if (single)
        QCOMPARE(QString::fromStdString(*got), value);
}

void TestBillCsv::journalCutAnywhere()
{
    using namespace BillCsv::Journal;
    Bill bill = billOf({{"a", "100", "1", Category::Hyojun}, {"b", "200", "2", Category::Keigen}});
    const std::string base = BillCsv::write(bill, Form::Csv);
    // kept is the state the journal has reached, bill the one being edited. Each change is worked
    // out as the difference between the two and then applied to kept, so the next entry starts
    // from there.
    BillCsv::Contents kept = BillCsv::contentsOf(bill);
    // The bill after each change, and the journal of the changes.
    std::vector<BillCsv::Contents> states{kept};
    std::string journal = header(base);
    // One round of journalling: find the difference, apply it, append its entry and remember the
    // state. The last check shows that applying a difference leads to the bill's own lines, so
    // states[n] is the bill after n entries.
    auto change = [&] {
        const auto made = difference(kept, bill);
        QVERIFY(made);
        QVERIFY(apply(*made, kept));
        journal += entry(*made);
        states.push_back(kept);
        QCOMPARE(describe(kept.lines), describe(bill.lines()));
    };
    // The name carries a CRLF, quotes and a comma, which an entry must hold without taking them
    // for its own end.
    bill.insert(1, {"改行\r\nと \"引用符\", カンマ", "1,234", "3", Category::Taishogai});
    change();
    bill.replace(0, {"a", "１００", "2", Category::Keigen});
    change();
    bill.remove(2);
    change();
    // Two options change before one call of change(), so they go into a single entry and are
    // replayed together or not at all.
    bill.setRounding(Rounding::Kiriage);
    QVERIFY(bill.setRate(Category::Keigen, "6.5"));
    change();
    bill.insertLines(0, {{"x", "1", "1", Category::Hyojun}, {"y", "2", "1", Category::Hyojun}});
    change();
    QVERIFY(!difference(kept, bill)); // nothing more changed

    // ends[n] is the length of the journal up to the end of entry n, ends[0] that of the header
    // alone. An entry starts with "+" on a new line, so the next "\n+" marks the end of the
    // current one; the + 1 keeps the line feed with the entry it closes. Searching from an entry's
    // own "+" skips the line feed before it. The test's names must not contain "\n+", or an end
    // would be found inside an entry.
    std::vector<std::size_t> ends{header(base).size()};
    for (std::size_t at = ends[0]; ends.size() < states.size();) {
        at = journal.find("\n+", at) == std::string::npos ? journal.size() : journal.find("\n+", at) + 1;
        ends.push_back(at);
    }
    QCOMPARE(ends.back(), journal.size());
    // Cut off anywhere: the bill of the last whole entry, never anything else.
    for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
        // replay changes the contents it is given, so each cut starts from a fresh read of the
        // base file.
        BillCsv::Contents read = BillCsv::read(base, Form::Csv, Bill()).contents.value();
        const Replayed replayed = replay(std::string_view(journal).substr(0, cut), base, read);
        // upper_bound counts the ends at or before the cut, the header's included. A cut at
        // ends[2] gives whole = 3 and applied = 2 with nothing cut off; one byte more gives the
        // same two entries and cutOff. A cut inside the header gives 0: the journal does not
        // follow the file and its usable length is 0.
        const std::size_t whole = std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin();
        QCOMPARE(replayed.follows, whole > 0);
        const std::size_t applied = whole == 0 ? 0 : whole - 1;
        QCOMPARE(replayed.applied, applied);
        QCOMPARE(replayed.cutOff, whole > 0 && cut != ends[applied]);
        QCOMPARE(replayed.length, whole == 0 ? 0 : ends[applied]);
        QCOMPARE(describe(read.lines), describe(states[applied].lines));
        QCOMPARE(read.rounding, states[applied].rounding);
        QCOMPARE(read.reducedRate, states[applied].reducedRate);
    }
    // A byte changed in an entry: replaying stops before it.
    for (std::size_t entryAt = 1; entryAt < ends.size(); ++entryAt) {
        std::string damaged = journal;
        // Flips the lowest bit of the byte before the entry's last one. The entry keeps its
        // length, so the damage has to be noticed from its content.
        damaged[ends[entryAt] - 2] ^= 1;
        BillCsv::Contents read = BillCsv::read(base, Form::Csv, Bill()).contents.value();
        const Replayed replayed = replay(damaged, base, read);
        QCOMPARE(replayed.applied, entryAt - 1);
        QVERIFY(replayed.cutOff);
    }
    // A journal of another file is not replayed over this one.
    BillCsv::Contents read = BillCsv::read(base, Form::Csv, Bill()).contents.value();
    const std::string other = BillCsv::write(billOf({{"a", "100", "1", Category::Hyojun}}), Form::Csv);
    const Replayed replayed = replay(journal, other, read);
    QVERIFY(!replayed.follows);
    QCOMPARE(replayed.applied, std::size_t(0));
    QCOMPARE(describe(read.lines), describe(states[0].lines));
}

void TestBillCsv::formulaCells_data()
{
    // A line as typed, and its record as the file holds it: a spreadsheet runs a cell that
    // begins with = + - @ (or a tab or CR) as a formula.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("a formula as 品名") << "=HYPERLINK(\"http://x\",\"!\")" << "100" << "1"
                                     << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"!\"\")\",100,1");
    QTest::newRow("a command through DDE") << "+cmd|' /C calc'!A0" << "1" << "1" << QByteArray("'+cmd|' /C calc'!A0,1,1");
    QTest::newRow("@SUM and a minus") << "@SUM(A1:A9)" << "-1+2" << "-x" << QByteArray("'@SUM(A1:A9),'-1+2,'-x");
    QTest::newRow("a tab first") << "\t=1+1" << "1" << "1" << QByteArray("'\t=1+1,1,1");
    QTest::newRow("a CR first") << "\r=1" << "1" << "1" << QByteArray("\"'\r=1\",1,1");
    // The guard is for text, and a price or quantity that is a plain signed number needs none.
    // Compare -1+2 above, which starts the same way but is no number and gets the apostrophe.
    QTest::newRow("negative numbers stay numbers") << "値引き" << "-500" << "-1.5" << QByteArray("値引き,-500,-1.5");
    QTest::newRow("a plus number stays a number") << "a" << "+500" << "+2" << QByteArray("a,+500,+2");
    // In 品名 a lone minus is guarded, as it is no number.
    QTest::newRow("a minus as 品名 is text") << "-" << "1" << "1" << QByteArray("'-,1,1");
    // An apostrophe the user typed gets a second one in front, so that taking one off on reading
    // gives the text back: '=1 is written as ''=1, not mistaken for a guarded =1.
    QTest::newRow("an apostrophe of the user's") << "'=1" << "'-5" << "'" << QByteArray("''=1,''-5,''");
    QTest::newRow("an apostrophe before plain text") << "'abc" << "1" << "1" << QByteArray("''abc,1,1");
    QTest::newRow("= later in the text") << "a=b" << "1" << "1" << QByteArray("a=b,1,1");
}

void TestBillCsv::formulaCells()
{
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QByteArray, record);
    const std::vector<Line> lines{{name.toStdString(), price.toStdString(), quantity.toStdString(), Category::Hyojun},
                                  {"次", "5", "1", Category::Hyojun}};
    const std::string csv = BillCsv::write(billOf(lines), Form::Csv);
    // The record is looked for from its line start up to the rate that follows, so nothing extra
    // can stand before or after it; 10% is the default rate of these 標準 lines. The text is shown
    // on failure.
    QVERIFY2(csv.find("\r\n" + record.toStdString() + ",10%,") != std::string::npos, csv.c_str());
    for (Form form : {Form::Csv, Form::Tsv}) {
        // The program reads back the text as typed, from a file and from the clipboard.
        const std::string text = BillCsv::write(billOf(lines), form);
        const BillCsv::Outcome read = BillCsv::read(text, form, Bill());
        QCOMPARE(read.problem, Problem::None);
        QCOMPARE(describe(read.contents->lines), describe(lines));
        if (form == Form::Tsv) {
            const BillCsv::Outcome pasted = BillCsv::pasteRows(text, Bill());
            QCOMPARE(describe(pasted.contents->lines), describe(lines));
        }
    }
    // A hand-made file's apostrophe before plain text is the file's own: kept.
    const BillCsv::Outcome hand = BillCsv::read("品名,単価\r\n'abc,'100\r\n", Form::Csv, Bill());
    // Neither abc nor 100 is something the writer would have guarded, so the reader must not take
    // the apostrophe off; it drops one only where the rest would have needed it.
    QCOMPARE(hand.contents->lines[0].name, std::string("'abc"));
    QCOMPARE(hand.contents->lines[0].price, std::string("'100"));
}

void TestBillCsv::openTakesOneRule_data()
{
    // A file, the rates in use; the bill read, and what was taken from a new bill or the rates.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("inUse");   // standard rate in use
    QTest::addColumn<QString>("options"); // prices|rounding|standard|reduced of the bill read
    QTest::addColumn<QString>("taken");   // p r s: prices, rounding, rates taken
    QTest::addColumn<QString>("total");   // 合計 税込
    const QByteArray lines("品名,単価,数量,税率\r\na,1001,3,10\r\nb,333,3,8\r\n");
    // 1001 × 3 = 3003 with tax 300.3, and 333 × 3 = 999 with tax 79.92. 切り捨て makes them 300 and
    // 79, so 4002 + 379 = 4381.
    QTest::newRow("nothing but lines") << lines << "10" << "0|0|10|8" << "prs" << "4381";
    // The first line says 標準 because a bare 10 would match neither 12 nor 8. Its tax is 360.36,
    // cut to 360, so 4002 + 360 + 79 = 4441.
    QTest::newRow("nothing but lines, 12 % in use")
        << QByteArray("品名,単価,数量,税率\r\na,1001,3,標準\r\nb,333,3,8\r\n") << "12" << "0|0|12|8" << "prs"
        << "4441";
    // With 税込 the prices already contain the tax, so the total is 3003 + 999 = 4002.
    QTest::newRow("税込 given, the rounding not")
        << lines + "\r\n価格,税込（内税）\r\n" << "10" << "1|0|10|8" << "rs" << "4002";
    // Rounding 79.92 to 80 is the whole difference from the first row: 4382 instead of 4381.
    QTest::newRow("四捨五入 given, the prices not")
        << lines + "\r\n端数処理,四捨五入\r\n" << "10" << "0|1|10|8" << "ps" << "4382";
    // The file's 10 is used although 12 is in use, and nothing is reported as taken.
    QTest::newRow("everything given")
        << lines + "\r\n価格,税込\r\n端数処理,切り上げ\r\n標準税率,10\r\n軽減税率,8\r\n" << "12" << "1|2|10|8" << ""
        << "4002";
}

void TestBillCsv::openTakesOneRule()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, inUse);
    QFETCH(QString, options);
    QFETCH(QString, taken);
    // The second rate in use is 8 in all rows; the table varies the standard one.
    const BillCsv::Opened opened = BillCsv::open(file.toStdString(), {inUse.toStdString(), "8"});
    QCOMPARE(opened.problem, Problem::None);
    const BillCsv::Contents& c = opened.contents;
    // All four options are dereferenced without a check, because open fills in those the file
    // lacks; the three default flags then tell which were filled in.
    QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                 .arg(int(*c.prices))
                 .arg(int(*c.rounding))
                 .arg(QString::fromStdString(*c.standardRate), QString::fromStdString(*c.reducedRate)),
             options);
    QCOMPARE(QString(opened.defaultPrices ? "p" : "") + (opened.defaultRounding ? "r" : "") +
                 (opened.defaultRates ? "s" : ""),
             taken);
    // This is BillCsv's own billOf, which makes a bill of contents with their options and rates,
    // not the helper at the top, which takes lines. The total therefore shows that the options
    // read are the ones calculated with.
    QTEST(QString::fromStdString(BillCsv::billOf(c).summary().bill.after.plain()), "total");
}

// The tests need no application object, so the main function made here creates none. The moc file
// is included because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestBillCsv)
#include "tst_billcsv.moc"
