// What the document tests share: a PDF file read back with poppler's own tools (pdftotext
// -layout for the text, pages split at form feeds, or in the order it was drawn; pdffonts;
// pdfinfo), the text a document's pages draw, recorded as they are painted, and bills to print.
#pragma once

#include "core/BillCalc.h"
#include "documents/print/InvoicePainter.h"

#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainter>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

namespace pdftest {

inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        qFatal("%s did not finish", qPrintable(program));
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool havePoppler() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

// The text of each page, laid out as on the page.
inline QStringList pages(const QString& pdf)
{
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The text without its white space (U+3000 too).
inline QString withoutSpace(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// The text of each page in the order the file draws it (pdftotext -raw), with no white space:
// where a reader puts spaces and line breaks is its own guess.
inline QStringList drawnPages(const QString& pdf)
{
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = withoutSpace(page);
    return pages;
}

// What a document's pages draw, each page's texts joined in the order they are painted, with no
// white space: a paint device that keeps the text of every item drawn on it.
class TextRecorder : public QPaintDevice {
public:
    QString text;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 2100;
        case PdmHeight: return 2970;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 254;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

    static QStringList pages(const Invoice::Document& document, const Invoice::Figures& figures,
                             QSizeF paperMm = QSizeF(210, 297))
    {
        const print::InvoicePainter painter(document, figures, paperMm);
        QStringList out;
        for (int i = 0; i < painter.pageCount(); ++i) {
            TextRecorder device;
            QPainter p(&device);
            painter.paint(p, QRectF(0, 0, 2100, 2970), i);
            p.end();
            out << withoutSpace(device.text);
        }
        return out;
    }

private:
    struct Engine : QPaintEngine {
        TextRecorder* device;
        explicit Engine(TextRecorder* d) : QPaintEngine(AllFeatures), device(d) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { device->text += item.text(); }
        Type type() const override { return User; }
    };
    mutable Engine m_engine{this};
};

// The words of each page with their boxes in points, as poppler finds them (pdftotext -bbox).
struct Word {
    QString text;
    QRectF box;
};
inline QList<QList<Word>> words(const QString& pdf)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<QList<Word>> pages;
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            pages.append(QList<Word>());
            continue;
        }
        if (pages.isEmpty())
            continue;
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        pages.last().append({m.captured(5), QRectF(topLeft, bottomRight)});
    }
    return pages;
}

// The text with the runs of blanks that the layout puts between columns made single.
inline QString squeezed(const QString& text)
{
    QString out = text;
    out.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return out;
}

// pdffonts' rows: name, type, encoding, embedded (yes/no).
inline QList<QStringList> fonts(const QString& pdf)
{
    QList<QStringList> rows;
    const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // name type… encoding emb sub uni id gen: embedded is the fifth field from the end.
        if (f.size() >= 7)
            rows.append({f[0], f.mid(1, f.size() - 7).join(QLatin1Char(' ')), f[f.size() - 6], f[f.size() - 5]});
    }
    return rows;
}

inline QString pageSize(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    return m.hasMatch() ? QStringLiteral("%1 x %2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()))
                        : QString();
}

// n lines: every third at the reduced rate, every fifth outside the tax, the others standard,
// named 品目1…; prices and quantities varied.
inline std::vector<BillCalc::Line> lines(int n)
{
    std::vector<BillCalc::Line> out;
    for (int i = 1; i <= n; ++i) {
        const BillCalc::Category c = i % 3 == 0   ? BillCalc::Category::Keigen
                                     : i % 5 == 0 ? BillCalc::Category::Taishogai
                                                  : BillCalc::Category::Hyojun;
        out.push_back({"品目" + std::to_string(i), std::to_string(98 + i * 7), std::to_string(1 + i % 4), c});
    }
    return out;
}

} // namespace pdftest
