#include "documents/InvoiceOutput.h"

#include "documents/DocumentDialog.h"
#include "documents/EInvoiceDialog.h"
#include "documents/IssuerDialog.h"
#include "documents/Issuing.h"
#include "documents/RegisterForm.h"
#include "documents/print/DocumentFont.h"
#include "settings/IssuerProfile.h"
#include "toolkit/Announce.h"
#include "toolkit/FileDialog.h"
#include "toolkit/FocusBack.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Problems.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "settings/SafeFile.h"
#include "documents/RegisterWords.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// A sentence put inside a message that ends it.
QString withoutFullStop(QString sentence)
{
    if (sentence.endsWith(QStringLiteral("。")))
        sentence.chop(1);
    return sentence;
}

Invoice::Date today()
{
    const QDate d = QDate::currentDate();
    return {d.year(), d.month(), d.day()};
}

// The messages of the bill window's documents.
namespace InvoiceText {
constexpr char kTitle[] = "エラー";
constexpr toolkit::MessageText kNotQualified{"この書類はまだ適格請求書の記載事項を満たしていません。\n%1\n"
                                             "発行者の設定と書類の設定で補えます。",
                                             toolkit::kExclamation, "明細計算"};
constexpr toolkit::MessageText kNotShown{"書類のフォント %1 にない文字があります: %2\n"
                                        "ページでは四角になり、PDF の文字にも入りません。"
                                        "この文字のあるフォント（fonts-noto-cjk など）を入れると正しく出ます。",
                                        toolkit::kExclamation, "明細計算"};
// A problem told in Issuing's words (a print that failed or was not recorded) or the font's.
constexpr toolkit::MessageText kProblem{"%1", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSave{"「%1」に保存できません: %2。\nファイルは書き換えていません。"
                                           "別の場所を選んで、もう一度保存できます。",
                                           toolkit::kExclamation, kTitle};
// A name that had no file: nothing is said to be as it was.
constexpr toolkit::MessageText kCannotSaveNew{"「%1」に保存できません: %2。\nファイルは作っていません。"
                                              "別の場所を選んで、もう一度保存できます。",
                                              toolkit::kExclamation, kTitle};
// The register or the settings, not the file's place: another place would not help.
constexpr toolkit::MessageText kNotIssued{"書類を発行できません: %2。\n「%1」には保存していません。",
                                          toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSaveProfile{"発行者の設定を保存できません: %1。\n%2", toolkit::kExclamation,
                                                  kTitle};
constexpr char kPdfSaved[] = "「%1」に PDF を保存しました。"; // spoken, not shown
constexpr char kEInvoiceSaved[] = "「%1」にデジタルインボイスを保存しました。"; // spoken, not shown
constexpr char kBothSaved[] = "「%1」にデジタルインボイスを、「%2」に PDF を保存しました。"; // spoken, not shown
constexpr toolkit::MessageText kNotEInvoice{"デジタルインボイスにできません: %1", toolkit::kExclamation, kTitle};
} // namespace InvoiceText

// Without a Japanese face the pages would be boxes: said instead, and nothing is made.
bool noFontTold(QWidget* window)
{
    if (print::haveDocumentFont())
        return false;
    toolkit::msgBox(window, InvoiceText::kProblem, {toolkit::noDocumentFont()});
    return true;
}

// Qt's print preview, made usable by the keyboard alone and named in the user's words: every
// button of its tool bar reached by Tab, in the bar's order, then the page; 印刷, ページ設定 and a
// 閉じる button first; the
// zoom and page fields named; Ctrl+P prints from it, as from the bill window. The page is a
// picture a screen reader cannot read, and says so, pointing to the PDF, which it can.
constexpr char kPreviewPage[] = "ページの絵（読み上げできません。文字で確かめるには「PDF として保存」で保存してください）";
constexpr char kPreviewOpened[] = "印刷プレビュー。ページの絵は読み上げできません。文字で確かめるには「PDF として保存」を使ってください。";

void useByKeyboard(QPrintPreviewDialog& dialog)
{
    // Qt's own captions, as its translation gives them, and what the bill window calls them.
    static const struct {
        const char* qt;
        const char* ours;
    } kActions[] = {
        {"Fit width", "幅に合わせる"},        {"Fit page", "ページ全体"},      {"Zoom in", "拡大"},
        {"Zoom out", "縮小"},                 {"Portrait", "縦"},             {"Landscape", "横"},
        {"First page", "最初のページ"},       {"Previous page", "前のページ"}, {"Next page", "次のページ"},
        {"Last page", "最後のページ"},        {"Show single page", "1 ページずつ"}, {"Show facing pages", "見開き"},
        {"Show overview of all pages", "全ページ"}, {"Page setup", "ページ設定"}, {"Print", "印刷"},
    };
    auto* bar = dialog.findChild<QToolBar*>();
    if (!bar)
        return;
    QAction* print = nullptr;
    QAction* setup = nullptr;
    for (QAction* action : bar->actions())
        for (const auto& a : kActions)
            if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", a.qt)) {
                if (qstrcmp(a.qt, "Print") == 0)
                    print = action;
                if (qstrcmp(a.qt, "Page setup") == 0)
                    setup = action;
                action->setText(QString::fromUtf8(a.ours));
                action->setToolTip(QString::fromUtf8(a.ours));
            }
    // 印刷, ページ設定 and 閉じる first: a bar wider than the window hides its last buttons.
    auto* close = new QAction(QStringLiteral("閉じる"), bar);
    QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    QAction* before = bar->actions().value(0);
    for (QAction* action : {print, setup, close}) {
        if (!action)
            continue;
        bar->removeAction(action);
        bar->insertAction(before, action);
    }
    bar->insertSeparator(before);
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(close)))
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // The tab order: the bar from left to right, then the page.
    QList<QWidget*> order;
    for (QAction* action : bar->actions()) {
        QWidget* widget = bar->widgetForAction(action);
        if (!widget || action->isSeparator())
            continue;
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            button->setFocusPolicy(Qt::TabFocus);
            order << button;
        } else if (auto* zoom = qobject_cast<QComboBox*>(widget)) {
            // A combo box is read by its label (its name is its value): one shown before it.
            auto* label = new QLabel(QStringLiteral("倍率(&Z)"), bar);
            label->setBuddy(zoom);
            label->setContentsMargins(4, 0, 4, 0);
            bar->insertWidget(action, label);
            order << zoom;
        } else if (auto* page = widget->findChild<QLineEdit*>()) {
            page->setAccessibleName(QStringLiteral("ページ番号"));
            order << page;
        }
    }
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
        preview->setAccessibleName(QString::fromUtf8(kPreviewPage));
        if (auto* view = preview->findChild<QGraphicsView*>()) {
            view->setAccessibleName(QString::fromUtf8(kPreviewPage));
            order << view;
        }
    }
    // What a narrow window leaves out is behind the bar's extension button, reached too.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setFocusPolicy(Qt::TabFocus);
        more->setAccessibleName(QStringLiteral("ほかのボタン"));
        order.insert(order.size() - 1, more);
    }
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    if (print) {
        auto* printKey = new QAction(&dialog);
        printKey->setShortcut(QKeySequence::Print);
        printKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(printKey, &QAction::triggered, print, &QAction::trigger);
        dialog.addAction(printKey);
    }
    // Wide enough for the whole bar: a button past its end is in no tab order.
    int width = std::max(dialog.sizeHint().width(), bar->sizeHint().width() + 2 * bar->style()->pixelMetric(QStyle::PM_ToolBarExtensionExtent));
    if (const QScreen* screen = dialog.screen())
        width = std::min(width, screen->availableGeometry().width() - 16);
    dialog.resize(std::max(dialog.width(), width), dialog.height());
    // Opened on 印刷, not on the page, and saying what the page is.
    QWidget* first = print ? bar->widgetForAction(print) : nullptr;
    QTimer::singleShot(0, &dialog, [&dialog, first] {
        if (first)
            first->setFocus(Qt::OtherFocusReason);
        toolkit::announce(&dialog, QString::fromUtf8(kPreviewOpened));
    });
}

// The preview as large as a page at a readable size and its tool bar need, within the screen
// and centred on it.
void placePreview(QWidget* dialog)
{
    const QScreen* screen = dialog->parentWidget() ? dialog->parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room = area.size() - QSize(16, 48); // a frame and a title not known yet
    const int pageHeight = room.height() * 9 / 10;
    QSize size(std::max(dialog->sizeHint().width(), pageHeight * 3 / 4), pageHeight);
    size = size.boundedTo(room);
    dialog->resize(size);
    QRect place(QPoint(), size + QSize(16, 48));
    place.moveCenter(area.center());
    dialog->move(place.topLeft());
}

} // namespace

InvoiceOutput::InvoiceOutput(QWidget* window, std::function<const BillCalc::Bill&()> bill)
    : QObject(window), m_window(window), m_bill(std::move(bill))
{
}

Invoice::Document InvoiceOutput::document() const
{
    Invoice::Document d = m_document;
    if (!m_datesChosen) {
        d.issued = today();
        d.dealFrom = d.issued;
        d.dealTo.reset();
    }
    d.issuer = IssuerProfile::load();
    DocumentRegister reg;
    d.number = reg.numberFor(fromStd(Invoice::fingerprint(m_bill(), d)));
    return d;
}

void InvoiceOutput::warnBeforeMaking(const Invoice::Document& document) const
{
    const Invoice::Figures figures = Invoice::figures(m_bill(), document);
    if (!figures.missing.empty()) {
        QStringList items;
        for (Invoice::Missing m : figures.missing)
            items << QStringLiteral("・") + fromStd(Invoice::missingText(m));
        toolkit::msgBox(m_window, InvoiceText::kNotQualified, {items.join(QLatin1Char('\n'))});
    }
    if (const QString boxes = print::charactersNotShown(document, figures); !boxes.isEmpty())
        toolkit::msgBox(m_window, InvoiceText::kNotShown, {print::documentFontName(), boxes});
}

bool InvoiceOutput::registerSeen()
{
    DocumentRegister reg;
    if (reg.open().state != DocumentRegister::Opened::State::Ok)
        return true; // Issuing says why
    const QString found = issuing::unseenProblem(reg);
    if (found.isEmpty())
        return true;
    const QString question = found.section(QStringLiteral("確認するまで"), 0, 0) +
                             QStringLiteral("台帳が改ざんされたか、壊れた恐れがあります。確認して発行を続けますか？");
    if (toolkit::ask(m_window, question, QStringLiteral("発行済み書類の検査"),
                     {QStringLiteral("確認しました(&Y)"), QStringLiteral("発行しない(&N)")}) != 0)
        return false;
    if (!reg.acknowledge()) {
        toolkit::msgBox(m_window, InvoiceText::kProblem, {registerProblemText(reg.problem())});
        return false;
    }
    return true;
}

std::optional<issuing::Again> InvoiceOutput::mayIssue(const Invoice::Document& document)
{
    if (!registerSeen())
        return std::nullopt;
    DocumentRegister reg;
    const std::optional<long long> number = reg.issuedAs(fromStd(Invoice::fingerprint(m_bill(), document)));
    if (!number)
        return issuing::Again::Copy; // nothing to choose
    const QString name = fromStd(Invoice::numberText(*number));
    switch (toolkit::ask(m_window,
                         QStringLiteral("この明細の書類は %1 として発行済みです。\n\n"
                                        "同じ書類をもう一度出すときは「同じ書類」（%1 の控えと同じ番号、同じ内容）、"
                                        "別の取引の書類にするときは「新しい書類」（新しい番号）を選んでください。")
                             .arg(name),
                         QStringLiteral("発行済みの書類"),
                         {QStringLiteral("同じ書類(&S)"), QStringLiteral("新しい書類(&N)"), QStringLiteral("やめる")})) {
    case 0:
        return issuing::Again::Copy;
    case 1:
        return issuing::Again::New;
    default:
        return std::nullopt;
    }
}

void InvoiceOutput::printed(const Invoice::Document& document, const issuing::Printer& printer)
{
    const std::optional<issuing::Again> again = mayIssue(document);
    if (!again)
        return;
    DocumentRegister reg;
    const issuing::Issued issued =
        issuing::toPrinter(reg, m_bill(), document, print::pageSize(m_paper), printer, m_replaces, *again);
    if (!issued.ok)
        toolkit::msgBox(m_window, InvoiceText::kProblem, {issued.problem}); // printed or not, Issuing says
    else
        this->issued(issued);
}

void InvoiceOutput::issued(const issuing::Issued& issued)
{
    if (!issued.reprint)
        endCorrection(); // the correction is made
    if (!issued.note.isEmpty())
        toolkit::msgBox(m_window, InvoiceText::kProblem, {issued.note});
}

void InvoiceOutput::showRegister(std::function<void(const DocumentRegister::Row&)> correct)
{
    if (!m_register)
        m_register = new RegisterForm(std::move(correct), m_window);
    else
        m_register->search();
    m_register->show();
    m_register->raise();
    m_register->activateWindow();
}

void InvoiceOutput::endCorrection()
{
    m_replaces.reset();
    m_document.corrects.reset();
}

void InvoiceOutput::startCorrection(const DocumentRegister::Row& record)
{
    m_replaces = record.id;
    // The kind is the title printed, the simplified form said beside it (the bill window refuses
    // a record whose kind is none of the table's).
    if (const auto stored = Invoice::storedKind(record.kind.toStdString(), record.form.toStdString())) {
        m_document.kind = stored->kind;
        m_document.simplified = stored->simplified;
    }
    m_document.recipient = record.recipient.toStdString();
    m_document.subject = record.subject.toStdString();
    // Every other field as the corrected document had it: its dates, the period, the
    // withholding, the お預り, the honorific and the note; issued today; the page names the
    // number it replaces.
    m_document.issued = today();
    m_document.dealFrom = {record.dealFrom.year(), record.dealFrom.month(), record.dealFrom.day()};
    m_document.dealTo.reset();
    if (record.dealTo.isValid())
        m_document.dealTo = Invoice::Date{record.dealTo.year(), record.dealTo.month(), record.dealTo.day()};
    m_datesChosen = true;
    m_document.withholding = !record.withholding.isEmpty();
    m_document.received = record.received.toStdString();
    const QJsonObject fields = QJsonDocument::fromJson(record.fields.toUtf8()).object();
    if (fields.contains(QStringLiteral("withholding")))
        m_document.withholding = fields.value(QStringLiteral("withholding")).toBool();
    if (fields.contains(QStringLiteral("received")))
        m_document.received = fields.value(QStringLiteral("received")).toString().toStdString();
    if (const int honorific = fields.value(QStringLiteral("honorific")).toInt(-1); honorific == 0 || honorific == 1)
        m_document.honorific = static_cast<Invoice::Honorific>(honorific);
    m_document.note = fields.value(QStringLiteral("note")).toString().toStdString();
    m_document.corrects = record.number;
    if (fieldsChanged)
        fieldsChanged();
}

void InvoiceOutput::paintRequested(QPrinter* printer)
{
    const Invoice::Document d = document();
    // The preview draws its pages on a picture; its own print button draws on the printer, which
    // issues the document: the number taken then is the one on the paper.
    QPaintEngine* engine = printer->paintEngine();
    if (engine && engine->type() == QPaintEngine::Picture) {
        print::render(*printer, d, Invoice::figures(m_bill(), d));
        return;
    }
    // Printed to a file from the preview: drawn in memory and written whole, as PDF として保存
    // does, never by the printer straight into the file.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        savePdfTo(printer->outputFileName(), printer->pageLayout().pageSize(), d);
        return;
    }
    printed(d, [printer](const Invoice::Document& numbered, const Invoice::Figures& figures) {
        return print::render(*printer, numbered, figures);
    });
}

void InvoiceOutput::preview()
{
    const toolkit::FocusBack focus;
    if (noFontTold(m_window))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(print::pageSize(m_paper));
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷プレビュー"));
    placePreview(&dialog);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &InvoiceOutput::paintRequested);
    useByKeyboard(dialog);
    // The dialog's own print button prints (paintRequested on the printer) and closes it.
    dialog.exec();
}

void InvoiceOutput::print()
{
    const toolkit::FocusBack focus;
    if (noFontTold(m_window))
        return;
    const Invoice::Document d = document();
    warnBeforeMaking(d);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(print::pageSize(m_paper));
    printer.setDocName(fromStd(Invoice::kindText(d.kind) + " " + Invoice::numberText(d.number)));
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file: drawn in memory and written whole, as PDF として保存 does, rather
    // than by the printer straight into the file.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        savePdfTo(printer.outputFileName(), printer.pageLayout().pageSize(), d);
        return;
    }
    printed(d, [&printer](const Invoice::Document& numbered, const Invoice::Figures& drawn) {
        return print::render(printer, numbered, drawn);
    });
}

void InvoiceOutput::savePdf()
{
    const toolkit::FocusBack focus;
    if (noFontTold(m_window))
        return;
    const Invoice::Document d = document();
    warnBeforeMaking(d);
    const QString suggested =
        fromStd(Invoice::kindText(d.kind)) + QStringLiteral("-%1.pdf").arg(d.number, 6, 10, QLatin1Char('0'));
    QString name = toolkit::saveFileName(m_window, QStringLiteral("PDF として保存"), suggested,
                                         QStringLiteral("PDF ファイル (*.pdf)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    savePdfTo(name, print::pageSize(m_paper), d);
}

void InvoiceOutput::savePdfTo(const QString& name, const QPageSize& size, const Invoice::Document& d)
{
    // Numbered and recorded only once its file is whole on disk.
    const std::optional<issuing::Again> again = mayIssue(d);
    if (!again)
        return;
    DocumentRegister reg;
    const bool existed = QFileInfo::exists(name) || QFileInfo(name).isSymLink();
    const issuing::Issued issued = issuing::toPdf(reg, m_bill(), d, size, name, m_replaces, *again);
    if (!issued.ok) {
        const QString problem = withoutFullStop(issued.problem); // the message ends the sentence
        toolkit::msgBox(m_window,
                        !issued.aboutFile ? InvoiceText::kNotIssued
                        : existed         ? InvoiceText::kCannotSave
                                          : InvoiceText::kCannotSaveNew,
                        {name, problem});
        return;
    }
    this->issued(issued);
    toolkit::announce(m_window, QString::fromUtf8(InvoiceText::kPdfSaved).arg(QFileInfo(name).fileName()));
}

void InvoiceOutput::saveEInvoice()
{
    const toolkit::FocusBack focus;
    if (noFontTold(m_window))
        return;
    EInvoiceDialog dialog(m_window, m_recipientId, m_issuerId,
                          m_bothForms ? EInvoiceDialog::Forms::Both : EInvoiceDialog::Forms::EInvoice);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool changed = m_recipientId != dialog.recipientId() || m_issuerId != dialog.issuerId() ||
                         m_bothForms != (dialog.forms() == EInvoiceDialog::Forms::Both);
    m_recipientId = dialog.recipientId();
    m_issuerId = dialog.issuerId();
    m_bothForms = dialog.forms() == EInvoiceDialog::Forms::Both;
    if (changed && fieldsChanged)
        fieldsChanged();
    const Invoice::Document d = document();
    const PintWriter::Options options{m_recipientId.toStdString(), m_issuerId.toStdString(), std::nullopt};
    // What the e-invoice cannot carry is told before any file is asked for.
    if (const PintWriter::Mapped mapped = PintWriter::fromBill(m_bill(), d, options); !mapped.document) {
        toolkit::msgBox(m_window, InvoiceText::kNotEInvoice, {fromStd(mapped.refusal)});
        return;
    }
    warnBeforeMaking(d);
    const QString base = fromStd(Invoice::kindText(d.kind)) + QStringLiteral("-%1").arg(d.number, 6, 10, QLatin1Char('0'));
    QString xml = toolkit::saveFileName(m_window, QStringLiteral("デジタルインボイスとして保存"), base + QStringLiteral(".xml"),
                                        QStringLiteral("デジタルインボイス (*.xml)"));
    if (xml.isEmpty())
        return;
    if (QFileInfo(xml).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
        xml += QStringLiteral(".xml");
    // Both forms: the PDF beside it, under the same name.
    const QString pdf = m_bothForms ? QFileInfo(xml).path() + QLatin1Char('/') + QFileInfo(xml).completeBaseName() +
                                          QStringLiteral(".pdf")
                                    : QString();
    const std::optional<issuing::Again> again = mayIssue(d);
    if (!again)
        return;
    DocumentRegister reg;
    const issuing::Issued issued =
        issuing::toEInvoice(reg, m_bill(), d, print::pageSize(m_paper), xml, options, pdf, m_replaces, *again);
    if (!issued.ok) {
        const QString problem = withoutFullStop(issued.problem);
        // Neither file is saved when one fails: the message names both.
        toolkit::msgBox(m_window, InvoiceText::kCannotSave,
                        {pdf.isEmpty() ? xml : xml + QStringLiteral("」と「") + pdf, problem});
        return;
    }
    this->issued(issued);
    toolkit::announce(m_window, pdf.isEmpty() ? QString::fromUtf8(InvoiceText::kEInvoiceSaved).arg(QFileInfo(xml).fileName())
                                              : QString::fromUtf8(InvoiceText::kBothSaved)
                                                    .arg(QFileInfo(xml).fileName(), QFileInfo(pdf).fileName()));
}

void InvoiceOutput::editDocument()
{
    const toolkit::FocusBack focus;
    DocumentDialog dialog(m_window, m_bill(), document(), m_paper);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Invoice::Document chosen = dialog.document();
    m_datesChosen = m_datesChosen || chosen.issued != today() || chosen.dealFrom != today() || chosen.dealTo;
    const std::optional<long long> corrects = m_document.corrects; // not the dialog's to change
    m_document = chosen;
    m_document.corrects = corrects;
    m_paper = dialog.paper();
    if (fieldsChanged)
        fieldsChanged();
}

namespace {

std::string dateField(const Invoice::Date& date)
{
    return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
}

std::optional<Invoice::Date> readDate(const std::string& text)
{
    const QDate date = QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-M-d"));
    if (!date.isValid())
        return std::nullopt;
    return Invoice::Date{date.year(), date.month(), date.day()};
}

} // namespace

InvoiceOutput::Fields InvoiceOutput::fields() const
{
    const Invoice::Document& d = m_document;
    Fields f{{"document.kind", std::to_string(static_cast<int>(d.kind))},
             {"document.simplified", d.simplified ? "1" : "0"},
             {"document.recipient", d.recipient},
             {"document.honorific", std::to_string(static_cast<int>(d.honorific))},
             {"document.subject", d.subject},
             {"document.note", d.note},
             {"document.received", d.received},
             {"document.withholding", d.withholding ? "1" : "0"},
             {"document.paper", std::to_string(static_cast<int>(m_paper))},
             {"einvoice.recipientId", m_recipientId.toStdString()},
             {"einvoice.issuerId", m_issuerId.toStdString()},
             {"einvoice.forms", m_bothForms ? "1" : "0"}};
    if (m_datesChosen) {
        f["document.issued"] = dateField(d.issued);
        f["document.dealFrom"] = dateField(d.dealFrom);
        if (d.dealTo)
            f["document.dealTo"] = dateField(*d.dealTo);
    }
    return f;
}

void InvoiceOutput::setFields(const Fields& f)
{
    const auto field = [&](const char* name) -> const std::string* {
        const auto found = f.find(name);
        return found == f.end() ? nullptr : &found->second;
    };
    // A choice among `count`, as its number.
    const auto choice = [&](const char* name, int count) -> std::optional<int> {
        const std::string* text = field(name);
        if (!text || text->size() != 1 || (*text)[0] < '0' || (*text)[0] >= '0' + count)
            return std::nullopt;
        return (*text)[0] - '0';
    };
    Invoice::Document& d = m_document;
    if (const auto place = choice("document.kind", 10))
        if (const auto kind = Invoice::kindAt(*place))
            d.kind = *kind;
    if (const auto simplified = choice("document.simplified", 2))
        d.simplified = *simplified == 1;
    if (const auto honorific = choice("document.honorific", 2))
        d.honorific = static_cast<Invoice::Honorific>(*honorific);
    if (const auto withholding = choice("document.withholding", 2))
        d.withholding = *withholding == 1;
    if (const auto paper = choice("document.paper", 2))
        m_paper = static_cast<print::Paper>(*paper);
    for (auto [name, text] : {std::pair{"document.recipient", &d.recipient}, std::pair{"document.subject", &d.subject},
                              std::pair{"document.note", &d.note}, std::pair{"document.received", &d.received}})
        if (const std::string* value = field(name))
            *text = *value;
    if (const std::string* id = field("einvoice.recipientId"))
        m_recipientId = QString::fromStdString(*id);
    if (const std::string* id = field("einvoice.issuerId"))
        m_issuerId = QString::fromStdString(*id);
    if (const auto forms = choice("einvoice.forms", 2))
        m_bothForms = *forms == 1;
    const std::string* issued = field("document.issued");
    const std::string* from = field("document.dealFrom");
    if (issued && from && readDate(*issued) && readDate(*from)) {
        m_datesChosen = true;
        d.issued = *readDate(*issued);
        d.dealFrom = *readDate(*from);
        d.dealTo.reset();
        if (const std::string* to = field("document.dealTo"))
            d.dealTo = readDate(*to);
    }
}

void InvoiceOutput::editIssuer()
{
    const toolkit::FocusBack focus;
    IssuerDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!dialog.save()) {
        const SafeFile::Result& failure = SettingsStore::lastFailure();
        toolkit::msgBox(m_window, InvoiceText::kCannotSaveProfile, {toolkit::fileCause(failure), failure.path});
        return;
    }
    // On a server the profile is every desk's.
    if (DocumentRegister reg; reg.shared() && !reg.setSharedIssuer(IssuerProfile::load()))
        toolkit::msgBox(m_window, InvoiceText::kProblem,
                        {QStringLiteral("発行者の設定をサーバーの台帳に保存できません（%1）。").arg(registerProblemText(reg.problem()))});
}
