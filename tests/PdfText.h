// What the document tests share: a PDF file read back with poppler's own tools (pdftotext
// -layout for the text, pages split at form feeds; pdffonts; pdfinfo), and bills to print.
#pragma once

#include "BillCalc.h"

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
