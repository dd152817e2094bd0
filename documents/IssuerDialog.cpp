#include "documents/IssuerDialog.h"

#include "settings/IssuerProfile.h"
#include "toolkit/Accessible.h"
#include "toolkit/Announce.h"
#include "toolkit/Controls.h"
#include "toolkit/Fitting.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QtMath>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.trimmed().toStdString(); }

// A box of several lines, as tall as `rows` lines of its font (or its text's lines, up to
// twice that) with its margins and frame, so that a text that fits shows whole, without a
// scroll bar.
QPlainTextEdit* lines(const QString& name, int rows)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    edit->setProperty("rows", rows);
    return edit;
}

void fitLines(QPlainTextEdit* edit)
{
    const int rows = std::clamp(int(edit->document()->blockCount()), edit->property("rows").toInt(),
                                2 * edit->property("rows").toInt());
    const QFontMetricsF metrics(edit->font());
    const int height = qCeil(rows * metrics.lineSpacing() + 2 * edit->document()->documentMargin()) +
                       2 * edit->frameWidth() + edit->contentsMargins().top() + edit->contentsMargins().bottom() + 2;
    edit->setFixedHeight(height);
}

} // namespace

IssuerDialog::IssuerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("発行者の設定"));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("hakkoshaMei"));
    m_registration = new QLineEdit;
    m_registration->setObjectName(QStringLiteral("torokuBango"));
    m_registration->setPlaceholderText(QStringLiteral("T1234567890123"));
    m_warning = new QLabel;
    m_warning->setObjectName(QStringLiteral("torokuKeikoku"));
    m_warning->setWordWrap(true);
    m_warning->hide();
    toolkit::tellsAbout(m_warning, m_registration); // spoken once, by its announcement
    m_address = lines(QStringLiteral("hakkoshaJusho"), 2);
    m_telephone = new QLineEdit;
    m_telephone->setObjectName(QStringLiteral("hakkoshaDenwa"));
    m_bankAccount = lines(QStringLiteral("furikomisaki"), 3);
    m_nextNumber = new QSpinBox;
    m_nextNumber->setObjectName(QStringLiteral("tsugiBango"));
    m_nextNumber->setRange(1, 999999999);

    auto* form = new QFormLayout;
    // Each field after its label, which gives it its access key and its name to a screen reader.
    const auto row = [form](const char* caption, QWidget* field) {
        auto* label = new QLabel(QString::fromUtf8(caption));
        label->setBuddy(field);
        field->setAccessibleName(toolkit::withoutAccessKey(label->text()));
        form->addRow(label, field);
    };
    row("名称(&N)", m_name);
    row("登録番号(&R)", m_registration);
    form->addRow(QString(), m_warning);
    row("住所(&A)", m_address);
    row("電話番号(&T)", m_telephone);
    row("振込先(&B)", m_bankAccount);
    row("次の書類番号(&U)", m_nextNumber);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル(&C)"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* fields = new QWidget;
    fields->setLayout(form);
    form->setContentsMargins(0, 0, 0, 0);
    m_fields = new toolkit::ScrollingContent(fields);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_fields, 1);
    column->addWidget(buttons);
    // Wide enough for a registration number and a line of an address; the warning wraps in it.
    m_name->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("東京都千代田区霞が関三丁目1番1号")));

    const Invoice::Issuer issuer = IssuerProfile::load();
    m_name->setText(fromStd(issuer.name));
    m_registration->setText(fromStd(issuer.registration));
    m_address->setPlainText(fromStd(issuer.address));
    m_telephone->setText(fromStd(issuer.telephone));
    m_bankAccount->setPlainText(fromStd(issuer.bankAccount));
    m_nextNumber->setValue(static_cast<int>(std::min<long long>(IssuerProfile::nextNumber(), m_nextNumber->maximum())));
    m_shownNumber = m_nextNumber->value();
    fitLines(m_address);
    fitLines(m_bankAccount);
    connect(m_registration, &QLineEdit::textChanged, this, &IssuerDialog::registrationChange);
    registrationChange();
    m_name->setFocus();
    ensurePolished();
    resize(toolkit::boundedToScreen(this, sizeHint()));
}

void IssuerDialog::registrationChange()
{
    const Invoice::Registration check = Invoice::checkRegistration(m_registration->text().toStdString());
    const QString warning = fromStd(Invoice::registrationWarning(check));
    if (warning == m_warning->text())
        return;
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
    m_registration->setAccessibleDescription(warning);
    // Red in light and dark themes alike, and spoken without moving the focus.
    QPalette palette = m_warning->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Window).lightness() < 128 ? QColor(255, 120, 120)
                                                                                             : QColor(176, 0, 0));
    m_warning->setPalette(palette);
    if (!warning.isEmpty())
        toolkit::announce(m_warning, warning);
    // Once shown, the dialog grows to show the warning whole at its width; before, showing it
    // sizes it so.
    if (!isVisible())
        return;
    layout()->activate();
    QWidget* fields = m_fields->widget();
    const int around = height() - m_fields->viewport()->height();
    const int needed = (fields->hasHeightForWidth() ? fields->heightForWidth(m_fields->viewport()->width())
                                                    : fields->sizeHint().height()) + around;
    if (needed > height())
        resize(toolkit::boundedToScreen(this, QSize(width(), needed)));
}

bool IssuerDialog::save() const
{
    // The number as typed, unless it reads as one: then in its one form, T and 13 digits.
    const Invoice::Registration check = Invoice::checkRegistration(m_registration->text().toStdString());
    const std::string registration = check.number.empty() ? toStd(m_registration->text()) : check.number;
    const bool saved = IssuerProfile::save({toStd(m_name->text()), registration, toStd(m_address->toPlainText()),
                                            toStd(m_telephone->text()), toStd(m_bankAccount->toPlainText())});
    if (m_nextNumber->value() == m_shownNumber)
        return saved;
    return IssuerProfile::setNextNumber(m_nextNumber->value()) && saved;
}
