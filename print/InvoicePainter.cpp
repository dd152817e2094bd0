/*
 * Lays an invoice out on pages in tenths of a millimetre and draws it with QPainter. The
 * constructor splits the lines into pages once, and paint() then draws a page by its index,
 * scaling the layout to the rectangle it is given. Both render() overloads end in the same page
 * loop, so a printer and a PDF get the same layout. The room paginate() sets aside has to follow
 * what the painting methods draw: a row added to paintTotals() needs its height in totalsHeight()
 * too. fingerprint() draws nothing; it hashes the bill and the document's fields.
 */
#include "InvoicePainter.h"

#include "BillFile.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace print {
namespace {

using BillCalc::Category;

// The layout's unit is a tenth of a millimetre.
constexpr double kMargin = 150;
constexpr double kFooter = 160;  // from the lower edge: the page number's line
constexpr double kRow = 62;      // a line of the table
constexpr double kLine = 46;     // a line of text in the blocks
constexpr int kText = 32;        // about 9 points
constexpr int kSmall = 28;
constexpr int kLarge = 56;
constexpr int kTitle = 84;
constexpr int kSmallest = 14; // a figure too long for its box is drawn down to this

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShade(232, 232, 232);
const QColor kMissing(192, 0, 0);

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// A Japanese face that embeds as TrueType outlines where the machine has one.
QString family()
{
    // The choice is made on the first call and kept for the life of the process, so a font
    // installed later is not noticed.
    static const QString chosen = [] {
        const QStringList installed = QFontDatabase::families();
        // The order is the preference: the first name that is installed wins.
        for (const char* name : {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "VL Gothic", "IPAMincho"})
            if (installed.contains(QLatin1String(name)))
                return QString::fromLatin1(name);
        // An empty name means none of these faces is installed; font() then leaves the family to
        // Qt's default.
        return QString();
    }();
    return chosen;
}

// Bold where the face has a bold of its own: a bold made up by smearing the regular outlines
// (IPAGothic has none) comes out as blots in the print preview, which draws at another scale.
bool hasBold()
{
    static const bool bold = !family().isEmpty() && QFontDatabase::styles(family()).contains(QLatin1String("Bold"));
    return bold;
}

// The size is in layout units, not points: paint() scales the painter, so 32 comes out as 3.2 mm
// on the sheet.
QFont font(int size, bool bold = false)
{
    QFont f;
    if (!family().isEmpty())
        f.setFamily(family());
    f.setPixelSize(size);
    f.setBold(bold && hasBold());
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting); // the same glyphs at any scale
    return f;
}

QString yen(const BillCalc::Amount& amount) { return fromStd(amount.currency()); }

// Text wider than its box is shortened with an ellipsis, so this is for words; amounts go through
// figure(). The font and pen set here stay on the painter, which is why the callers set a pen
// again before drawing a line.
void text(QPainter& p, const QRectF& box, int flags, const QString& s, const QFont& f, const QColor& colour = kInk)
{
    p.setFont(f);
    p.setPen(colour);
    const QString shown = QFontMetricsF(f).elidedText(s, Qt::ElideRight, box.width());
    p.drawText(box, flags | Qt::TextSingleLine, shown);
}

// A figure is never cut: a long one is drawn smaller until it fits, and at the smallest size
// goes past its box rather than lose a digit.
void figure(QPainter& p, const QRectF& box, int flags, const QString& s, QFont f, const QColor& colour = kInk)
{
    // Each step takes a tenth off in whole numbers, so 32 goes 28, 25, 22, 19, 17, 15 and then 14,
    // where std::max holds it and the loop ends. The font is a copy, so the caller's next figure
    // starts at full size again.
    while (QFontMetricsF(f).horizontalAdvance(s) > box.width() && f.pixelSize() > kSmallest)
        f.setPixelSize(std::max(kSmallest, f.pixelSize() * 9 / 10));
    p.setFont(f);
    p.setPen(colour);
    p.drawText(box, flags | Qt::TextSingleLine | Qt::TextDontClip, s);
}

// Lines of free text (an address, a bank account) as the user typed them.
QStringList lines(const std::string& s)
{
    // Trimming also takes off a carriage return left by a Windows line end. Blank lines are
    // dropped, so an empty or blank text gives an empty list. totalsHeight() and paintTotals()
    // both count with this function and so agree on the number of lines.
    QStringList out = fromStd(s).split(QLatin1Char('\n'));
    for (QString& line : out)
        line = line.trimmed();
    out.removeAll(QString());
    return out;
}

QString amountLabel(Invoice::Kind kind)
{
    switch (kind) {
    case Invoice::Kind::Ryoshusho:
        return QStringLiteral("領収金額");
    case Invoice::Kind::Nohinsho:
        return QStringLiteral("合計金額");
    // This kind leaves the switch for the return below it, which also gives the function a value
    // for a kind not listed here.
    case Invoice::Kind::Seikyusho:
        break;
    }
    return QStringLiteral("ご請求金額");
}

QString missingLine(const std::vector<Invoice::Missing>& missing)
{
    QStringList names;
    for (Invoice::Missing m : missing)
        names << fromStd(Invoice::missingText(m));
    return QStringLiteral("適格請求書の記載事項が足りません: ") + names.join(QStringLiteral("、"));
}

} // namespace

// B5 here is the Japanese size, 182 × 257 mm, not the smaller ISO B5.
QPageSize pageSize(Paper paper) { return QPageSize(paper == Paper::B5 ? QPageSize::JisB5 : QPageSize::A4); }

InvoicePainter::InvoicePainter(Invoice::Document document, Invoice::Figures figures, QSizeF paperMm)
    : m_document(std::move(document)), m_figures(std::move(figures)), m_paper(paperMm * 10)
{
    // Needs the figures and the paper size, so it runs after the members are set. The pages are
    // not worked out again later.
    paginate();
}

// The height paginate() keeps free under the last lines. It has to be no less than what
// paintTotals() uses, so the two change together. Example: two rates, a bank account of three
// lines and no note give 248 on the right and 92 + 184 + 46 = 322 on the left, so 368 with the
// closing line.
double InvoicePainter::totalsHeight() const
{
    // The per-rate block on the right, the notes and the bank account on the left.
    double right = kRow * static_cast<double>(m_figures.rates.size() + 2);
    // Two rows: the tax withheld and the amount left after it.
    if (m_figures.withholding.digits != "0")
        right += 2 * kRow;
    if (m_figures.received)
        right += 2 * kRow;
    // Room for the line explaining the reduced rate mark and the gap below it, counted whether or
    // not the mark is used.
    double left = kLine * 2;
    // The heading and at least one line, since an empty account still prints a line saying that it
    // is not set.
    if (m_document.kind == Invoice::Kind::Seikyusho)
        left += kLine * static_cast<double>(1 + std::max<qsizetype>(1, lines(m_document.issuer.bankAccount).size()));
    left += kLine * static_cast<double>(1 + lines(m_document.note).size());
    return std::max(left, right) + kLine;
}

namespace {
// Where the table starts: below the full header on the first page, the short one after it.
constexpr double kTableTopFirst = 900;
// paint() starts the table of a later page here, and paginate() counts the rows from the same
// constant.
constexpr double kTableTopNext = 330;
} // namespace

// Fills pages greedily, then makes room for the totals on the last one. On A4 the first page holds
// (2764 - 900 - 62) / 62 = 29 lines and a later page 38. With 368 kept for the totals the first
// page holds 23, so an invoice of 25 lines keeps 23 there and takes 2 to a second page.
void InvoicePainter::paginate()
{
    const double bottom = m_paper.height() - kFooter - kLine;
    auto capacity = [&](bool first, double reserve) {
        // The single kRow taken off is the table's heading row, which is repeated on each page.
        const double room = bottom - (first ? kTableTopFirst : kTableTopNext) - kRow - reserve;
        // At least one line per page, whatever the paper or the reserve: with zero the loop below
        // would never move on.
        return static_cast<std::size_t>(std::max(1.0, std::floor(room / kRow)));
    };
    const std::size_t total = m_figures.lines.size();
    std::size_t at = 0;
    // The body runs once even without lines, so there is a page to print and m_pages.back() below
    // is valid.
    do {
        const bool first = m_pages.empty();
        const std::size_t count = std::min(capacity(first, 0), total - at);
        m_pages.push_back({at, count});
        at += count;
    } while (at < total);
    // The totals go under the last page's lines; when they do not fit there, the last lines
    // go on with them to a page of their own, never the totals alone.
    Page& last = m_pages.back();
    const std::size_t fits = capacity(m_pages.size() == 1, totalsHeight());
    if (last.count > fits) {
        // The new page is worked out and the old one shortened before push_back(), which may move
        // the pages and leave `last` pointing at nothing.
        const Page next{last.first + fits, last.count - fits};
        last.count = fits;
        m_pages.push_back(next);
    }
}

// Draws one page into `paper`, given in the painter's own coordinates. An index outside the pages
// draws nothing. The painter's state is saved and restored, so the caller gets its transformation,
// pen and font back.
void InvoicePainter::paint(QPainter& p, const QRectF& paper, int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= pageCount())
        return;
    p.save();
    p.translate(paper.topLeft());
    // From here on coordinates are layout units. An A4 page is 2100 units wide, so a rectangle
    // 1050 wide gives a factor of 0.5.
    p.scale(paper.width() / m_paper.width(), paper.height() / m_paper.height());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), m_paper), kPaper);
    // The frame around the amount is drawn with drawRect(), which would fill it if the caller's
    // painter carried a brush.
    p.setBrush(Qt::NoBrush);

    const double width = m_paper.width() - 2 * kMargin;
    double y = kMargin;
    if (pageIndex == 0) {
        paintHeader(p, y);
    } else {
        const QString head = fromStd(Invoice::kindText(m_document.kind)) + QStringLiteral("（続き）");
        text(p, QRectF(kMargin, y, width / 2, kLine * 1.4), Qt::AlignLeft | Qt::AlignVCenter, head, font(kText + 8, true));
        text(p, QRectF(kMargin + width / 2, y, width / 2, kLine * 1.4), Qt::AlignRight | Qt::AlignVCenter,
             fromStd(Invoice::numberText(m_document.number)), font(kText));
        y = kTableTopNext;
    }
    const Page& page = m_pages[static_cast<std::size_t>(pageIndex)];
    paintTable(p, y, page);
    if (pageIndex == pageCount() - 1)
        paintTotals(p, y + kLine / 2);

    text(p, QRectF(kMargin, m_paper.height() - kFooter, width, kLine), Qt::AlignHCenter | Qt::AlignVCenter,
         QStringLiteral("%1 / %2").arg(pageIndex + 1).arg(pageCount()), font(kSmall));
    p.restore();
}

// Takes the top of the page in `y` and hands back where the table starts. The recipient's side and
// the issuer's side run down separately in `ly` and `ry`, and the lower of the two decides what
// follows.
void InvoicePainter::paintHeader(QPainter& p, double& y) const
{
    const double width = m_paper.width() - 2 * kMargin;
    const double right = kMargin + width;
    QString title = fromStd(Invoice::kindText(m_document.kind));
    text(p, QRectF(kMargin, y, width, 110), Qt::AlignHCenter | Qt::AlignVCenter, title, font(kTitle, true));
    if (m_document.simplified)
        text(p, QRectF(kMargin, y + 110, width, kLine), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("（適格簡易請求書）"), font(kSmall));
    text(p, QRectF(right - 600, y, 600, kLine), Qt::AlignRight | Qt::AlignVCenter,
         fromStd(Invoice::numberText(m_document.number)), font(kSmall));
    text(p, QRectF(right - 600, y + kLine, 600, kLine), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("発行日 ") + fromStd(Invoice::dateText(m_document.issued)), font(kSmall));
    y += 200;

    // Top left: the recipient, the subject and the transaction's date, the amount in a box.
    const double leftWidth = width * 0.52;
    double ly = y;
    // A simplified invoice need not name its recipient, so this block is left out and what follows
    // moves up.
    if (!m_document.simplified) {
        const bool missing = m_document.recipient.empty();
        const QString name = missing ? QStringLiteral("（宛名なし）") : fromStd(m_document.recipient);
        const QString honorific = fromStd(Invoice::honorificText(m_document.honorific));
        const QFont big = font(kText + 12, true);
        // The honorific's width is measured first and the name gets what is left, so a long name
        // is shortened before it can run into the honorific.
        const double honorificWidth = QFontMetricsF(big).horizontalAdvance(honorific) + 20;
        text(p, QRectF(kMargin, ly, leftWidth - honorificWidth, 70), Qt::AlignLeft | Qt::AlignBottom, name, big,
             missing ? kMissing : kInk);
        text(p, QRectF(kMargin + leftWidth - honorificWidth, ly, honorificWidth, 70), Qt::AlignRight | Qt::AlignBottom,
             honorific, big);
        p.setPen(QPen(kInk, 4));
        p.drawLine(QPointF(kMargin, ly + 78), QPointF(kMargin + leftWidth, ly + 78));
        ly += 110;
    }
    if (!m_document.subject.empty()) {
        text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("件名: ") + fromStd(m_document.subject), font(kText));
        ly += kLine;
    }
    text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("取引年月日: ") + fromStd(Invoice::dealText(m_document.dealFrom, m_document.dealTo)), font(kText));
    ly += kLine;
    if (m_document.kind == Invoice::Kind::Seikyusho)
        text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("下記のとおりご請求申し上げます。"), font(kText));
    else if (m_document.kind == Invoice::Kind::Ryoshusho)
        text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("上記正に領収いたしました。"), font(kText));
    else
        text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("下記のとおり納品いたします。"), font(kText));
    ly += kLine + 20;
    const QRectF box(kMargin, ly, leftWidth, 120);
    // text() has just set its own pen, so the frame's width has to be set again here.
    p.setPen(QPen(kInk, 6));
    p.drawRect(box);
    text(p, box.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, amountLabel(m_document.kind), font(kText + 4, true));
    // The figure's box starts 240 units in to leave room for the label. On A4 that leaves 936 -
    // 264 = 672 units, and a longer amount is drawn smaller by figure().
    figure(p, box.adjusted(240, 0, -24, 0), Qt::AlignRight | Qt::AlignVCenter,
           yen(m_figures.toPay) + QStringLiteral("（税込）"), font(kLarge, true));

    // Top right: the issuer.
    const double rx = kMargin + width * 0.58;
    const double rw = right - rx;
    double ry = y;
    // An empty optional value takes no line at all; an empty required one is printed in red as not
    // set, so that the gap shows on paper. `ry` moves down only when something was drawn.
    const auto issuerLine = [&](const QString& label, const std::string& value, bool required, const QFont& f) {
        if (value.empty() && !required)
            return;
        const bool missing = value.empty();
        text(p, QRectF(rx, ry, rw, kLine * 1.2), Qt::AlignLeft | Qt::AlignVCenter,
             label + (missing ? QStringLiteral("（未設定）") : fromStd(value)), f, missing ? kMissing : kInk);
        ry += kLine * 1.2;
    };
    issuerLine(QString(), m_document.issuer.name, true, font(kText + 8, true));
    const Invoice::Registration registration = Invoice::checkRegistration(m_document.issuer.registration);
    // The number as the check returns it is preferred. When the check gives none, the text is
    // printed as it was entered.
    issuerLine(QStringLiteral("登録番号 "), registration.number.empty() ? m_document.issuer.registration : registration.number,
               true, font(kText));
    for (const QString& line : lines(m_document.issuer.address)) {
        text(p, QRectF(rx, ry, rw, kLine), Qt::AlignLeft | Qt::AlignVCenter, line, font(kText));
        ry += kLine;
    }
    issuerLine(QStringLiteral("TEL "), m_document.issuer.telephone, false, font(kText));

    y = std::max(box.bottom(), ry) + 40;
    if (!m_figures.missing.empty())
        text(p, QRectF(kMargin, y, width, kLine), Qt::AlignLeft | Qt::AlignVCenter, missingLine(m_figures.missing),
             font(kSmall, true), kMissing);
    // The line for missing particulars keeps its room even when nothing is missing. The table
    // never starts above kTableTopFirst, the height paginate() counts with.
    y = std::max(y + kLine + 20, kTableTopFirst);
}

namespace {
// The table's columns: mark, 品名, 単価, 数量, 金額, as shares of the width.
struct Columns {
    // Six edges bound five columns: column i lies between x[i] and x[i + 1].
    double x[6];
    explicit Columns(double left, double width)
    {
        // The shares add up to 1, so the last edge falls on the right margin; widening one column
        // means narrowing another. On A4 the 品名 column runs from 240 to 1104.
        const double share[] = {0.05, 0.48, 0.17, 0.11, 0.19};
        x[0] = left;
        for (int i = 0; i < 5; ++i)
            x[i + 1] = x[i] + share[i] * width;
    }
    QRectF cell(int column, double y, double height) const
    {
        // Leaves 14 units free on both sides, so that neighbouring figures do not touch.
        return QRectF(x[column] + 14, y, x[column + 1] - x[column] - 28, height);
    }
};
} // namespace

// Draws the heading and the lines of one page from `y` down, and leaves `y` at the table's lower
// edge, where paint() places the totals.
void InvoicePainter::paintTable(QPainter& p, double& y, const Page& page) const
{
    const double width = m_paper.width() - 2 * kMargin;
    const Columns col(kMargin, width);
    const QRectF head(kMargin, y, width, kRow);
    p.fillRect(head, kShade);
    const QFont bold = font(kText, true);
    const QString names[] = {QString(), QStringLiteral("品名"), QStringLiteral("単価"), QStringLiteral("数量"),
                             QStringLiteral("金額")};
    // Starts at 1 because the column for the mark has no heading.
    for (int c = 1; c < 5; ++c)
        text(p, col.cell(c, y, kRow), (c == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, names[c], bold);
    p.setPen(QPen(kInk, 3));
    p.drawLine(head.topLeft(), head.topRight());
    p.drawLine(head.bottomLeft(), head.bottomRight());
    y += kRow;
    const QFont plain = font(kText);
    for (std::size_t i = page.first; i < page.first + page.count; ++i) {
        const Invoice::PageLine& line = m_figures.lines[i];
        // The mark that paintTotals() explains below the table.
        if (line.category == Category::Keigen)
            text(p, col.cell(0, y, kRow), Qt::AlignCenter, QStringLiteral("※"), plain);
        QString name = fromStd(line.name);
        if (line.category == Category::Taishogai)
            name += QStringLiteral("（対象外）");
        text(p, col.cell(1, y, kRow), Qt::AlignLeft | Qt::AlignVCenter, name, plain);
        figure(p, col.cell(2, y, kRow), Qt::AlignRight | Qt::AlignVCenter, fromStd(line.price), plain);
        // An empty quantity is printed as 1, so the column has no gaps.
        figure(p, col.cell(3, y, kRow), Qt::AlignRight | Qt::AlignVCenter,
               line.quantity.empty() ? QStringLiteral("1") : fromStd(line.quantity), plain);
        figure(p, col.cell(4, y, kRow), Qt::AlignRight | Qt::AlignVCenter, yen(line.amount), plain);
        // Set again for each row, because text() and figure() change the pen.
        p.setPen(QPen(QColor(160, 160, 160), 1.5));
        p.drawLine(QPointF(kMargin, y + kRow), QPointF(kMargin + width, y + kRow));
        y += kRow;
    }
    p.setPen(QPen(kInk, 3));
    p.drawLine(QPointF(kMargin, y), QPointF(kMargin + width, y));
}

// Two blocks side by side from the same `y`: notes in the left 42 % of the width, figures from 45
// % on. On A4 that is 150 to 906 and 960 to 1950, so the blocks cannot overlap sideways.
void InvoicePainter::paintTotals(QPainter& p, double y) const
{
    const double width = m_paper.width() - 2 * kMargin;
    const double right = kMargin + width;
    const double bx = kMargin + width * 0.45;
    const double bw = right - bx;
    const QFont plain = font(kText);
    const QFont bold = font(kText, true);
    const QString kindOfBase = m_figures.pricesIncludeTax ? QStringLiteral("（税込）") : QStringLiteral("（税抜）");

    // Per rate: the lines' total and the tax rounded once on it.
    double ry = y;
    // Label, amount and tax take 42, 28 and 30 % of the block. The label may be shortened; the two
    // figures shrink instead.
    const auto row = [&](const QString& label, const QString& amount, const QString& extra, const QFont& f) {
        text(p, QRectF(bx, ry, bw * 0.42, kRow), Qt::AlignLeft | Qt::AlignVCenter, label, f);
        figure(p, QRectF(bx + bw * 0.42, ry, bw * 0.28, kRow), Qt::AlignRight | Qt::AlignVCenter, amount, f);
        if (!extra.isEmpty())
            figure(p, QRectF(bx + bw * 0.70, ry, bw * 0.30, kRow), Qt::AlignRight | Qt::AlignVCenter, extra, f);
        ry += kRow;
    };
    for (const Invoice::RateRow& r : m_figures.rates) {
        // Lines outside the tax show neither a tax figure nor a note on whether the base includes
        // it.
        const QString tax = r.category == Category::Taishogai ? QString()
                                                              : QStringLiteral("消費税 ") + yen(r.tax);
        row(fromStd(r.label) + (r.category == Category::Taishogai ? QString() : kindOfBase), yen(r.base), tax, plain);
    }
    p.setPen(QPen(kInk, 3));
    p.drawLine(QPointF(bx, ry), QPointF(right, ry));
    row(QStringLiteral("合計（税込）"), yen(m_figures.total), QStringLiteral("消費税 ") + yen(m_figures.tax), bold);
    if (m_figures.withholding.digits != "0") {
        // A copy, as the figures are const here: only the printed amount gets the minus sign.
        BillCalc::Amount minus = m_figures.withholding;
        minus.negative = true;
        row(QStringLiteral("源泉徴収税額"), yen(minus), QString(), plain);
        row(QStringLiteral("差引") + amountLabel(m_document.kind), yen(m_figures.toPay), QString(), bold);
    }
    // Both are dereferenced below, so both have to be present.
    if (m_figures.received && m_figures.change) {
        row(QStringLiteral("お預り"), yen(*m_figures.received), QString(), plain);
        row(QStringLiteral("お釣り"), yen(*m_figures.change), QString(), plain);
    }

    // Left: the mark's note, the bank account of an invoice, the note.
    const double lw = width * 0.42;
    double ly = y;
    if (m_figures.anyReduced) {
        text(p, QRectF(kMargin, ly, lw, kLine), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("※は軽減税率対象"), plain);
        ly += kLine;
    }
    ly += kLine / 2;
    if (m_document.kind == Invoice::Kind::Seikyusho) {
        text(p, QRectF(kMargin, ly, lw, kLine), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("振込先"), bold);
        ly += kLine;
        const QStringList account = lines(m_document.issuer.bankAccount);
        // The single line that totalsHeight() counts for an empty account.
        if (account.isEmpty()) {
            text(p, QRectF(kMargin + 30, ly, lw - 30, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("（未設定）"), plain, kMissing);
            ly += kLine;
        }
        for (const QString& line : account) {
            text(p, QRectF(kMargin + 30, ly, lw - 30, kLine), Qt::AlignLeft | Qt::AlignVCenter, line, plain);
            ly += kLine;
        }
    }
    const QStringList note = lines(m_document.note);
    if (!note.isEmpty()) {
        text(p, QRectF(kMargin, ly, lw, kLine), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("備考"), bold);
        ly += kLine;
        for (const QString& line : note) {
            text(p, QRectF(kMargin + 30, ly, lw - 30, kLine), Qt::AlignLeft | Qt::AlignVCenter, line, plain);
            ly += kLine;
        }
    }
}

namespace {

bool paintAll(QPainter& painter, QPagedPaintDevice& device, const InvoicePainter& pages)
{
    const QRectF sheet(0, 0, device.width(), device.height());
    for (int i = 0; i < pages.pageCount(); ++i) {
        // painter.begin() has already opened the first page, so a new one is asked for only from
        // the second on.
        if (i > 0 && !device.newPage())
            return false;
        pages.paint(painter, sheet, i);
    }
    // Ending here rather than in the destructor lets a failure to finish reach the caller.
    return painter.end();
}

} // namespace

bool render(QPagedPaintDevice& device, const Invoice::Document& document, const Invoice::Figures& figures)
{
    // Without margins the device's width and height cover the whole sheet, matching the full page
    // size the layout is built from. The layout brings its own margin.
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    const InvoicePainter pages(document, figures, device.pageLayout().fullRect(QPageLayout::Millimeter).size());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    return paintAll(painter, device, pages);
}

bool render(QPrinter& printer, const Invoice::Document& document, const Invoice::Figures& figures)
{
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    // The cast picks the overload above; without it this function would call itself without end.
    return render(static_cast<QPagedPaintDevice&>(printer), document, figures);
}

// Returns an empty string on success and otherwise the reason. QSaveFile writes beside the target
// and replaces it only in commit(), so a return before that leaves an existing file as it was.
QString writePdf(const QString& path, Paper paper, const Invoice::Document& document, const Invoice::Figures& figures)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    {
        // The block ends the writer's life before commit(), so nothing is still writing to the
        // file when it is put in place.
        QPdfWriter pdf(&file);
        pdf.setPageSize(pageSize(paper));
        pdf.setPageOrientation(QPageLayout::Portrait);
        pdf.setTitle(fromStd(Invoice::kindText(document.kind) + " " + Invoice::numberText(document.number)));
        pdf.setCreator(QStringLiteral("Kalvena"));
        if (!render(pdf, document, figures))
            return QStringLiteral("PDF を書けません");
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

// The SHA-256 of the bill as CSV and the document's fields, in hex. The paper size is not part of
// it. Adding, dropping or reordering a field changes the result for the same invoice.
QString fingerprint(const BillCalc::Bill& bill, const Invoice::Document& document)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::fromStdString(BillCsv::write(bill, BillCsv::Form::Csv)));
    const Invoice::Document& d = document;
    const auto date = [](const Invoice::Date& x) { return QString::asprintf("%d-%d-%d", x.year, x.month, x.day); };
    const QStringList fields{QString::number(static_cast<int>(d.kind)), QString::number(d.simplified),
                             date(d.issued), date(d.dealFrom), d.dealTo ? date(*d.dealTo) : QString(),
                             fromStd(d.recipient), QString::number(static_cast<int>(d.honorific)),
                             fromStd(d.subject), fromStd(d.note), fromStd(d.received),
                             QString::number(d.withholding), fromStd(d.issuer.name), fromStd(d.issuer.registration),
                             fromStd(d.issuer.address), fromStd(d.issuer.telephone), fromStd(d.issuer.bankAccount)};
    for (const QString& field : fields) {
        hash.addData(field.toUtf8());
        // The zero byte closes each field, so "ab" then "c" differs from "a" then "bc", and an
        // absent date still holds its place.
        hash.addData(QByteArray(1, '\0'));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace print
