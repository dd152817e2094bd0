// The bill's exact computation: a table of bills with known totals (both rates, 対象外, 外税
// and 内税, the three roundings, fractions of quantity, discounts, lines left out, per line
// against per bill), the rates' range, and the sums kept through edits against a bill
// computed afresh.
#include "core/BillCalc.h"
#include "core/TaxRate.h"

#include <QtTest>

#include <random>

using namespace BillCalc;
using RateCheck = TaxRate::Check;

// Puts bills written as short strings through Bill and compares its Summary, flattened to one line
// of text, with an expected string, so a single comparison covers the figures of the rates, the
// bill's own and the count of lines left out. The table tests pin known results. The two random
// tests look for drift in the sums kept through edits: one against a second Bill built from the
// same lines, the other against qint64 arithmetic that shares no code with Bill, and so also
// catches a mistake that two Bills would share. The declarations below let the enums serve as
// columns of test data.
Q_DECLARE_METATYPE(BillCalc::Prices)
Q_DECLARE_METATYPE(BillCalc::Rounding)
Q_DECLARE_METATYPE(TaxRate::Check)

namespace {

// "name|price|quantity|rate; …", rate 10, 8 or - (対象外).
std::vector<Line> parseLines(const QString& text)
{
    std::vector<Line> lines;
    for (const QString& entry : text.split(QLatin1Char(';'))) {
        // An empty text splits into one empty entry and "x|15|1|8; " repeated ends with one; both
        // are skipped here, so "" gives a bill with no lines.
        if (entry.trimmed().isEmpty())
            continue;
        // Only the entry as a whole is trimmed, so blanks inside a field survive: "a|100|   |10"
        // keeps a quantity of three blanks. Empty fields are kept too, and "||1|10" still gives
        // four.
        const QStringList f = entry.trimmed().split(QLatin1Char('|'));
        // A malformed entry is a mistake in the table, so the run is aborted instead of testing a
        // different bill.
        if (f.size() != 4)
            qFatal("bad line %s", qPrintable(entry));
        // Text other than "8" or "-" falls to Hyojun, so a mistyped rate in a row is taken as 10
        // without complaint.
        const Category category = f[3] == QLatin1String("8")   ? Category::Keigen
                                  : f[3] == QLatin1String("-") ? Category::Taishogai
                                                               : Category::Hyojun;
        lines.push_back({f[0].toStdString(), f[1].toStdString(), f[2].toStdString(), category});
    }
    return lines;
}

// "before/tax/perItem/after", plain whole numbers.
QString totalsText(const Totals& t)
{
    return QString::fromStdString(t.before.plain() + "/" + t.tax.plain() + "/" + t.perItemTax.plain() + "/" +
                                  t.after.plain());
}

QString summaryText(const Summary& s)
{
    QStringList parts;
    // The entries come in the order of Category: Hyojun, Keigen, Taishogai. The expected strings
    // rely on this order, followed by the whole bill and the number of lines left out.
    for (const Totals& t : s.rates)
        parts << totalsText(t);
    parts << totalsText(s.bill) << QString::number(s.leftOut);
    return parts.join(QLatin1String(" "));
}

} // namespace

class TestBillCalc : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs the private slots as tests, calls a slot ending in _data before the one it is
    // named after, and runs that one once per row. Renaming one of a pair without the other leaves
    // the test without its rows.
    void totals_data();
    void totals();
    void lineAmounts_data();
    void lineAmounts();
    void rates_data();
    void rates();
    void editsKeepTheSums();
    void editsAgainstIntegerArithmetic();
};

void TestBillCalc::totals_data()
{
    // The values of each row must follow these columns in order and type, and QFETCH finds them by
    // these names. String literals streamed into a row arrive as QString, so the text columns have
    // that type.
    QTest::addColumn<QString>("lines");
    QTest::addColumn<Prices>("prices");
    QTest::addColumn<Rounding>("rounding");
    QTest::addColumn<QString>("hyojun");
    QTest::addColumn<QString>("keigen");
    QTest::addColumn<QString>("taishogai");
    QTest::addColumn<QString>("bill");
    QTest::addColumn<int>("leftOut");

    const auto out = Prices::Zeinuki;
    const auto in = Prices::Zeikomi;
    // A rate with no counted lines still has its place in the summary, with zeros, and so must be
    // spelled out in each row.
    const QString none = QStringLiteral("0/0/0/0");
    // 1,801 × 10 % = 180.1 on the bill; 123.4 + 56.7 line by line.
    const QString twoItems = QStringLiteral("a|1234|1|10; b|567|1|10");
    // Truncated by line, 123.4 and 56.7 give 123 + 56 = 179, while the bill's 180.1 gives 180. The
    // last figure adds the per-bill tax: 1801 + 180 = 1981.
    QTest::newRow("per bill against per line, truncate")
        << twoItems << out << Rounding::Kirisute << "1801/180/179/1981" << none << none << "1801/180/179/1981" << 0;
    QTest::newRow("per bill against per line, half up")
        << twoItems << out << Rounding::Shishagonyu << "1801/180/180/1981" << none << none << "1801/180/180/1981" << 0;
    QTest::newRow("per bill against per line, up")
        << twoItems << out << Rounding::Kiriage << "1801/181/181/1982" << none << none << "1801/181/181/1982" << 0;
    // Ten ¥15 items at 8 %: 1.2 each, 12 on the bill.
    QTest::newRow("many small reduced items")
        << QString("x|15|1|8; ").repeated(10) << out << Rounding::Kirisute << none << "150/12/10/162" << none
        << "150/12/10/162" << 0;
    QTest::newRow("both rates and outside the tax")
        << "a|1000|1|10; b|199|2|8; c|105|1|8; d|500|1|-" << out << Rounding::Kirisute << "1000/100/100/1100"
        << "503/40/39/543" << "500/0/0/500" << "2003/140/139/2143" << 0;
    // 内税: the tax is taken out of the total, 1,000 × 10 / 110 = 90.9…
    QTest::newRow("tax-included, truncate")
        << "a|1000|1|10; b|1080|1|8" << in << Rounding::Kirisute << "910/90/90/1000" << "1000/80/80/1080" << none
        << "1910/170/170/2080" << 0;
    // The total paid stays at 1,000 and the amount before tax is what remains: 90.9 rounds to 91
    // and leaves 909, where truncation to 90 leaves 910.
    QTest::newRow("tax-included, half up")
        << "a|1000|1|10; b|1080|1|8" << in << Rounding::Shishagonyu << "909/91/91/1000" << "1000/80/80/1080" << none
        << "1909/171/171/2080" << 0;
    QTest::newRow("tax-included, per line differs") // 9.54… three times, 28.63… on the bill
        << "a|105|1|10; b|105|1|10; c|105|1|10" << in << Rounding::Kirisute << "287/28/27/315" << none << none
        << "287/28/27/315" << 0;
    // 99 × 0.5 = 49.5 and 1,980 × 0.333 = 659.34 rounded to whole yen by the bill's rounding.
    QTest::newRow("fractions of quantity, truncate")
        << "a|99|0.5|10; b|¥1,980|0.333|10; c|98|1.5|10" << out << Rounding::Kirisute << "855/85/83/940" << none
        << none << "855/85/83/940" << 0;
    // The amounts go up first, to 50 + 660 + 147 = 857, and the tax of 85.7 then goes up to 86. By
    // line the taxes are 5, 66 and 15.
    QTest::newRow("fractions of quantity, up")
        << "a|99|0.5|10; b|¥1,980|0.333|10; c|98|1.5|10" << out << Rounding::Kiriage << "857/86/86/943" << none
        << none << "857/86/86/943" << 0;
    // A discount rounds on its magnitude: −15.5 is −15 truncated, −16 half up or up.
    QTest::newRow("discount line, truncate")
        << "a|1000|1|10; 値引き|-155|1|10" << out << Rounding::Kirisute << "845/84/85/929" << none << none
        << "845/84/85/929" << 0;
    // The two ways part in opposite directions: 84.5 on the bill goes up to 85, while by line the
    // discount's −15.5 goes to −16 and 100 − 16 is 84.
    QTest::newRow("discount line, half up")
        << "a|1000|1|10; 値引き|-155|1|10" << out << Rounding::Shishagonyu << "845/85/84/930" << none << none
        << "845/85/84/930" << 0;
    // The amount is truncated before its tax: −49.5 becomes −49, and 8 % of that, −3.92, becomes
    // −3.
    QTest::newRow("negative total, truncate toward zero")
        << "返品|-155|1|10; 返品|-99|0.5|8" << out << Rounding::Kirisute << "-155/-15/-15/-170"
        << "-49/-3/-3/-52" << none << "-204/-18/-18/-222" << 0;
    QTest::newRow("negative total, half away from zero")
        << "返品|-155|1|10; 返品|-99|0.5|8" << out << Rounding::Shishagonyu << "-155/-16/-16/-171"
        << "-50/-4/-4/-54" << none << "-205/-20/-20/-225" << 0;
    // Rounding up must leave an exact figure alone: −49.5 goes to −50, whose 8 % is exactly −4 and
    // stays −4.
    QTest::newRow("negative total, up away from zero")
        << "返品|-155|1|10; 返品|-99|0.5|8" << out << Rounding::Kiriage << "-155/-16/-16/-171" << "-50/-4/-4/-54"
        << none << "-205/-20/-20/-225" << 0;
    // Three lines are left out: the price "abc", the name without a price and the quantity "x". A
    // line with neither name nor price is ignored and not counted, even when its quantity is "1".
    // An empty quantity counts as one, and 1E+2 × 2 gives 200.
    QTest::newRow("lines left out, blank lines ignored")
        << "a|abc|1|10; ||1|10; ||  |8; 名前だけ||1|10; b|100|x|8; c|100||10; d|1E+2|2|8" << out
        << Rounding::Kirisute << "100/10/10/110" << "200/16/16/216" << none << "300/26/26/326" << 3;
    // Twenty digits are more than a double can hold exactly and also exceed a signed 64-bit
    // integer. The tax is exactly a tenth, so a wrong digit here cannot come from the rounding.
    QTest::newRow("beyond a double's digits")
        << "a|12345678901234567890|1|10" << out << Rounding::Kirisute
        << "12345678901234567890/1234567890123456789/1234567890123456789/13580246791358024679" << none << none
        << "12345678901234567890/1234567890123456789/1234567890123456789/13580246791358024679" << 0;
    QTest::newRow("empty bill") << "" << out << Rounding::Kirisute << none << none << none << none << 0;
    // 25 × 0.5 = 12.5 is ¥12; its tax is 8 % of the ¥12 shown (0.96, so 0), not of 12.5 (1).
    QTest::newRow("per-line tax on the rounded amount")
        << "a|25|0.5|8" << out << Rounding::Kirisute << none << "12/0/0/12" << none << "12/0/0/12" << 0;
    QTest::newRow("quantity of blanks counts as one")
        << "a|100|   |10; b|200|\t|8" << out << Rounding::Kirisute << "100/10/10/110" << "200/16/16/216" << none
        << "300/26/26/326" << 0;
}

void TestBillCalc::totals()
{
    QFETCH(QString, lines);
    QFETCH(Prices, prices);
    QFETCH(Rounding, rounding);
    QFETCH(QString, hyojun);
    QFETCH(QString, keigen);
    QFETCH(QString, taishogai);
    QFETCH(QString, bill);
    QFETCH(int, leftOut);

    // With the options set first, the lines are computed under them from the start. The second
    // bill below has to bring lines it already holds up to date, and must reach the same text.
    Bill b;
    b.setPrices(prices);
    b.setRounding(rounding);
    b.assign(parseLines(lines));
    const QString expected = QStringList{hyojun, keigen, taishogai, bill, QString::number(leftOut)}.join(' ');
    QCOMPARE(summaryText(b.summary()), expected);

    // The same bill reached the other way: options set after the lines.
    Bill later;
    later.assign(parseLines(lines));
    later.setRounding(rounding);
    later.setPrices(prices);
    QCOMPARE(summaryText(later.summary()), expected);
}

void TestBillCalc::lineAmounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<Rounding>("rounding");
    QTest::addColumn<QString>("amount"); // empty: left out
    // The two flags are judged separately, so a line left out still tells which field failed to
    // read; an empty quantity reads, as one.
    QTest::addColumn<bool>("priceReads");
    QTest::addColumn<bool>("quantityReads");

    QTest::newRow("currency form and grouping") << "¥1,234" << "2" << Rounding::Kirisute << "¥2,468" << true << true;
    QTest::newRow("fraction truncated") << "99" << "0.5" << Rounding::Kirisute << "¥49" << true << true;
    QTest::newRow("fraction half up") << "99" << "0.5" << Rounding::Shishagonyu << "¥50" << true << true;
    // 99 × 0.01 = 0.99, which goes up to a whole yen; truncated it would be 0.
    QTest::newRow("fraction up") << "99" << "0.01" << Rounding::Kiriage << "¥1" << true << true;
    QTest::newRow("fractional price") << "0.5" << "3" << Rounding::Kirisute << "¥1" << true << true;
    // −49.5 rounds on its magnitude to −50, and the sign is written before the yen mark.
    QTest::newRow("negative fraction") << "-99" << "0.5" << Rounding::Shishagonyu << "-¥50" << true << true;
    QTest::newRow("empty quantity is one") << "500" << "" << Rounding::Kirisute << "¥500" << true << true;
    QTest::newRow("quantity of blanks is one") << "500" << "  " << Rounding::Kirisute << "¥500" << true << true;
    QTest::newRow("exponent") << "1.5E+3" << "1" << Rounding::Kirisute << "¥1,500" << true << true;
    QTest::newRow("price not a number") << "百二十三" << "1" << Rounding::Kirisute << "" << false << true;
    QTest::newRow("quantity not a number") << "100" << "2個" << Rounding::Kirisute << "" << true << false;
    QTest::newRow("neither") << "." << "-" << Rounding::Kirisute << "" << false << false;
    // As a Japanese input method types them.
    QTest::newRow("full-width digits") << "１２３４" << "２" << Rounding::Kirisute << "¥2,468" << true << true;
    QTest::newRow("full-width yen and comma") << "￥１，２３４" << "1" << Rounding::Kirisute << "¥1,234" << true << true;
    QTest::newRow("full-width minus") << "－５" << "3" << Rounding::Kirisute << "-¥15" << true << true;
    // U+2212 is a separate character from the full-width one in the row before, and both must read
    // as a minus.
    QTest::newRow("minus sign") << "\u2212" "５" << "3" << Rounding::Kirisute << "-¥15" << true << true;
    QTest::newRow("full-width point") << "99" << "０．５" << Rounding::Shishagonyu << "¥50" << true << true;
    QTest::newRow("ideographic spaces around") << "\u3000１００\u3000" << " ３ " << Rounding::Kirisute << "¥300"
                                               << true << true;
    QTest::newRow("full-width grouping out of place") << "１，，２" << "1" << Rounding::Kirisute << "" << false << true;
}

void TestBillCalc::lineAmounts()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(Rounding, rounding);
    QFETCH(QString, amount);
    Bill b;
    b.setRounding(rounding);
    b.insert(0, {"品", price.toStdString(), quantity.toStdString(), Category::Hyojun});
    const LineResult r = b.result(0);
    // An empty expected amount stands for a line left out, so the state follows from that column
    // and needs none of its own.
    QCOMPARE(r.state, amount.isEmpty() ? LineState::LeftOut : LineState::Counted);
    // The amount is looked at only for a counted line; otherwise an empty string stands in and
    // matches the empty column.
    QCOMPARE(QString::fromStdString(r.state == LineState::Counted ? r.amount.currency() : std::string()), amount);
    QTEST(r.priceReads, "priceReads");
    QTEST(r.quantityReads, "quantityReads");
}

void TestBillCalc::rates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<RateCheck>("check");
    QTest::newRow("whole") << "10" << RateCheck::Ok;
    QTest::newRow("zero") << "0" << RateCheck::Ok;
    QTest::newRow("limit") << "500" << RateCheck::Ok;
    QTest::newRow("fraction") << "8.5" << RateCheck::Ok;
    QTest::newRow("trailing point") << "8." << RateCheck::Ok;
    // As a double this would become exactly 500 and pass, so the row holds the check to comparing
    // the digits exactly.
    QTest::newRow("just above the limit") << "500.0000000000000000001" << RateCheck::AboveLimit;
    QTest::newRow("far above") << "1E+300" << RateCheck::AboveLimit;
    QTest::newRow("negative") << "-1" << RateCheck::Negative;
    QTest::newRow("empty") << "" << RateCheck::NotANumber;
    QTest::newRow("lone point") << "." << RateCheck::NotANumber;
    QTest::newRow("percent sign") << "10%" << RateCheck::NotANumber;
    QTest::newRow("full-width") << "８．５" << RateCheck::Ok;
    QTest::newRow("full-width above the limit") << "６００" << RateCheck::AboveLimit;
    QTest::newRow("full-width negative") << "－１" << RateCheck::Negative;
}

void TestBillCalc::rates()
{
    QFETCH(QString, rate);
    QFETCH(RateCheck, check);
    // The check alone and setRate must agree: a rate is accepted exactly when the check says Ok.
    QCOMPARE(TaxRate::check(rate.toStdString()), check);

    Bill b;
    // The options stay at their defaults. The standard tax of 100 expected below holds only when
    // tax is added to the price; taken out of 1,000 it would be 90.9.
    b.assign({{"a", "1000", "1", Category::Hyojun}, {"b", "1000", "1", Category::Keigen}});
    const bool accepted = b.setRate(Category::Keigen, rate.toStdString());
    QCOMPARE(accepted, check == RateCheck::Ok);
    // An accepted rate is given back as typed, "8." with its point and full-width digits
    // unchanged. A refused one leaves the default 8 in force.
    QCOMPARE(QString::fromStdString(b.rateText(Category::Keigen)), accepted ? rate : QStringLiteral("8"));
    QCOMPARE(QString::fromStdString(b.categoryText(Category::Keigen)),
             (accepted ? rate : QStringLiteral("8")) + QStringLiteral("% 軽減"));
    QCOMPARE(QString::fromStdString(b.summary().rates[0].tax.plain()), QStringLiteral("100")); // standard untouched
    if (accepted && (rate == QLatin1String("8.5") || rate == QStringLiteral("８．５")))
        QCOMPARE(QString::fromStdString(b.summary().rates[1].tax.plain()), QStringLiteral("85"));
    // 対象外 has no rate to set, so even a valid "10" is refused and its label stays the same.
    QVERIFY(!b.setRate(Category::Taishogai, "10"));
    QCOMPARE(b.categoryText(Category::Taishogai), std::string("対象外"));
}

void TestBillCalc::editsKeepTheSums()
{
    // Random inserts, replacements and removals, and changes of the options and rates; after
    // each, the kept sums must equal those of a bill computed afresh from the same lines.
    std::mt19937 random(15);
    // The mix has readable, grouped, negative, unreadable and empty prices. 1E+20 is there for the
    // sums: in doubles, adding it to 100 and taking it away again would leave 0. Some of these
    // texts also serve as rates further down.
    const char* prices[] = {"100", "1,234", "-155", "99.5", "abc", "", "¥1,980", "0", "1E+20", "7"};
    const char* quantities[] = {"1", "0.5", "3", "", "x", "0.333", "-2", "10"};
    auto pick = [&](auto& array) { return array[random() % std::size(array)]; };
    auto randomLine = [&] {
        // One name in four is empty and, together with an empty price, makes a blank line. The
        // cast relies on Category having the values 0 to 2.
        return Line{random() % 4 ? "品" : "", pick(prices), pick(quantities), static_cast<Category>(random() % 3)};
    };
    Bill kept;
    for (int step = 0; step < 2000; ++step) {
        // Of twenty draws, eight insert, seven replace and three remove, so the bill grows to some
        // hundreds of lines. An empty bill always gets an insert, which keeps the remainders by
        // size() from dividing by zero; size() + 1 allows appending. The last draw tries a rate
        // first and changes the kind of prices only when that rate is refused.
        const unsigned what = random() % 20;
        if (what < 8 || kept.size() == 0)
            kept.insert(random() % (kept.size() + 1), randomLine());
        else if (what < 15)
            kept.replace(random() % kept.size(), randomLine());
        else if (what < 18)
            kept.remove(random() % kept.size());
        else if (what == 18)
            kept.setRounding(static_cast<Rounding>(random() % 3));
        else if (!kept.setRate(random() % 2 ? Category::Hyojun : Category::Keigen, pick(prices)))
            kept.setPrices(random() % 2 ? Prices::Zeinuki : Prices::Zeikomi);

        // Everything the sums depend on is copied through the getters, options and rates as well
        // as lines, so a difference can only come from the history of edits.
        Bill fresh;
        fresh.setPrices(kept.prices());
        fresh.setRounding(kept.rounding());
        fresh.setRate(Category::Hyojun, kept.rateText(Category::Hyojun));
        fresh.setRate(Category::Keigen, kept.rateText(Category::Keigen));
        fresh.assign(kept.lines());
        // Comparing after each step makes a failure stop at the edit that first upset the sums,
        // before later ones cover it.
        QCOMPARE(summaryText(kept.summary()), summaryText(fresh.summary()));
    }
}

namespace {

// Whole yen divided by a positive whole number and rounded on the magnitude, in plain integers.
qint64 roundedQuotient(qint64 n, qint64 d, Rounding rounding)
{
    // The sign is set aside and put back at the end, since integer division alone would only
    // truncate toward zero. d must be positive.
    const qint64 m = n < 0 ? -n : n;
    // With d = 10, going up takes 151 to 160 / 10 = 16 and leaves 150 at 159 / 10 = 15. Half up
    // takes 155 to 320 / 20 = 16 and 154 to 318 / 20 = 15.
    const qint64 q = rounding == Rounding::Kirisute ? m / d : rounding == Rounding::Kiriage ? (m + d - 1) / d
                                                                                              : (2 * m + d) / (2 * d);
    return n < 0 ? -q : q;
}

QString grouped(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567. Three digits or fewer get none.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return (value < 0 ? QStringLiteral("-¥") : QStringLiteral("¥")) + digits;
}

} // namespace

void TestBillCalc::editsAgainstIntegerArithmetic()
{
    // Whole-yen lines under random edits and option changes, checked after each against the
    // figures of plain integer arithmetic: amount = 単価 × 数量, the tax per rate on its total.
    struct Plain {
        // The numbers behind one line of the bill. counted is false when the line was given an
        // unreadable price, and price and quantity then play no part.
        qint64 price, quantity;
        Category category;
        bool counted;
    };
    std::mt19937 random(2026);
    const std::array<int, 6> rateChoices{10, 8, 0, 5, 25, 3};
    std::vector<Plain> plain;
    // These are the rates a new Bill starts with, indexed by Category, and must be changed
    // together with the bill's. There is no entry for Taishogai.
    std::array<qint64, 2> rate{10, 8};
    Bill bill;
    auto randomLine = [&](Plain& p) {
        // Prices run from −3,000 to 26,999. The cast comes before the subtraction because the
        // generator's values are unsigned and would wrap instead of going negative.
        p.price = static_cast<qint64>(random() % 30000) - 3000;
        p.quantity = random() % 13;
        p.category = static_cast<Category>(random() % 3);
        p.counted = random() % 10 != 0;
        const unsigned form = random() % 4;
        std::string priceText = !p.counted ? "abc" : form == 0 ? grouped(p.price).toStdString() : std::to_string(p.price);
        // The text varies while the value does not: a quantity of one is sometimes left empty,
        // just as a price is sometimes written with ¥ and commas.
        std::string quantityText = p.quantity == 1 && form == 1 ? "" : std::to_string(p.quantity);
        return Line{"品", priceText, quantityText, p.category};
    };
    for (int step = 0; step < 1500; ++step) {
        const unsigned what = random() % 20;
        Plain p{};
        if (what < 8 || plain.empty()) {
            const std::size_t at = random() % (plain.size() + 1);
            // randomLine returns the text for the bill and fills p with the same line's numbers,
            // so it must run before p is stored. Both lists take the edit at the same index and
            // stay in step.
            const Line line = randomLine(p);
            bill.insert(at, line);
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), p);
        } else if (what < 14) {
            const std::size_t at = random() % plain.size();
            bill.replace(at, randomLine(p));
            plain[at] = p;
        } else if (what < 17) {
            const std::size_t at = random() % plain.size();
            bill.remove(at);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (what == 17) {
            bill.setRounding(static_cast<Rounding>(random() % 3));
        } else if (what == 18) {
            bill.setPrices(random() % 2 ? Prices::Zeinuki : Prices::Zeikomi);
        } else {
            const std::size_t which = random() % 2;
            rate[which] = rateChoices[random() % rateChoices.size()];
            // All the choices are within the accepted range. A refusal would leave the bill on its
            // old rate while rate already holds the new one.
            QVERIFY(bill.setRate(which ? Category::Keigen : Category::Hyojun, std::to_string(rate[which])));
        }

        const bool outside = bill.prices() == Prices::Zeinuki;
        // 外税 adds rate / 100 of the amount, 内税 takes out rate / (100 + rate) of it.
        auto taxOn = [&](qint64 amount, std::size_t c) {
            // This must come before rate[c] is read, since the array ends at Keigen.
            if (c == static_cast<std::size_t>(Category::Taishogai))
                return qint64(0);
            // Multiplying before the one division keeps the fraction until the single rounding:
            // 1,000 at 10 is 10,000 / 100 = 100 added, or 10,000 / 110 = 90.9 taken out.
            return roundedQuotient(amount * rate[c], outside ? 100 : 100 + rate[c], bill.rounding());
        };
        std::array<qint64, kCategories> total{}, perItem{};
        int leftOut = 0;
        for (const Plain& line : plain) {
            if (!line.counted) {
                ++leftOut;
                continue;
            }
            const std::size_t c = static_cast<std::size_t>(line.category);
            const qint64 amount = line.price * line.quantity;
            total[c] += amount;
            // Each line's tax is rounded before it is added, whereas total gathers whole amounts
            // and is taxed once, in the loop below.
            perItem[c] += taxOn(amount, c);
        }
        QStringList expected;
        qint64 before = 0, tax = 0, items = 0, after = 0;
        for (std::size_t c = 0; c < kCategories; ++c) {
            const qint64 t = taxOn(total[c], c);
            // In both modes before + tax = after; the side that is not the sum of the lines is
            // derived from the rounded tax.
            const qint64 b = outside ? total[c] : total[c] - t;
            const qint64 a = outside ? total[c] + t : total[c];
            expected << QStringLiteral("%1/%2/%3/%4").arg(b).arg(t).arg(perItem[c]).arg(a);
            // The bill's figures add up the rates' rounded ones, with no rounding of their own.
            before += b;
            tax += t;
            items += perItem[c];
            after += a;
        }
        expected << QStringLiteral("%1/%2/%3/%4").arg(before).arg(tax).arg(items).arg(after)
                 << QString::number(leftOut);
        QCOMPARE(summaryText(bill.summary()), expected.join(QLatin1Char(' ')));
    }
}

// No application object is created, as nothing here needs an event loop. The class is declared in
// a .cpp, so its generated moc code has to be included after it.
QTEST_APPLESS_MAIN(TestBillCalc)
#include "tst_billcalc.moc"
