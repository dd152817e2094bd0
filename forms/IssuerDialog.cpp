/*
 * Edits the issuer's profile: name, registration number, address, telephone, bank account and the
 * next document number. The constructor builds the form and fills it from IssuerProfile; while the
 * user types, registrationChange() keeps a warning about the registration number up to date. OK
 * only closes the dialog, so the caller must then call save(), which reads the fields and writes
 * them back. The warning never keeps the dialog from being accepted.
 */
#include "IssuerDialog.h"

#include "IssuerProfile.h"
#include "Accessible.h"
#include "Announce.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
// Trims both ends only; line breaks inside an address or a bank account remain.
std::string toStd(const QString& text) { return text.trimmed().toStdString(); }

// A text box of fixed height for `rows` lines: at a line spacing of 16 pixels, two rows give 16 *
// 2 + 12 = 44. It has no parent yet; the dialog's layout takes it over.
QPlainTextEdit* lines(const QString& name, int rows)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    // Otherwise Tab would type a tab character and hold the keyboard in the box.
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * rows + 12);
    return edit;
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
    form->addRow(QStringLiteral("名称(&N)"), m_name);
    form->addRow(QStringLiteral("登録番号(&R)"), m_registration);
    form->addRow(QString(), m_warning);
    form->addRow(QStringLiteral("住所(&A)"), m_address);
    form->addRow(QStringLiteral("電話番号(&T)"), m_telephone);
    form->addRow(QStringLiteral("振込先(&B)"), m_bankAccount);
    form->addRow(QStringLiteral("次の書類番号(&U)"), m_nextNumber);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);

    const Invoice::Issuer issuer = IssuerProfile::load();
    m_name->setText(fromStd(issuer.name));
    m_registration->setText(fromStd(issuer.registration));
    m_address->setPlainText(fromStd(issuer.address));
    m_telephone->setText(fromStd(issuer.telephone));
    m_bankAccount->setPlainText(fromStd(issuer.bankAccount));
    // Clamped while still a long long, because a stored number beyond the field's range could
    // overflow the int.
    m_nextNumber->setValue(static_cast<int>(std::min<long long>(IssuerProfile::nextNumber(), m_nextNumber->maximum())));
    // Read back from the field, not from the profile, so that save() compares like with like even
    // where the range changed the value: a stored 1000000000 is shown, and remembered, as
    // 999999999.
    m_shownNumber = m_nextNumber->value();
    // Connected after the fields are filled, so the loaded number is checked once, by the call
    // below.
    connect(m_registration, &QLineEdit::textChanged, this, &IssuerDialog::registrationChange);
    registrationChange();
    m_name->setFocus();
}

void IssuerDialog::registrationChange()
{
    const Invoice::Registration check = Invoice::checkRegistration(m_registration->text().toStdString());
    const QString warning = fromStd(Invoice::registrationWarning(check));
    // Most keystrokes leave the warning as it was; returning here keeps the reader from hearing it
    // again at each one. It also covers a first call without a warning, as the label starts empty
    // and hidden.
    if (warning == m_warning->text())
        return;
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
    m_registration->setAccessibleDescription(warning);
    // Red in light and dark themes alike, and spoken without moving the focus.
    QPalette palette = m_warning->palette();
    // The background's lightness runs from 0 to 255; below 128 the theme counts as dark and gets
    // the paler red.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Window).lightness() < 128 ? QColor(255, 120, 120)
                                                                                             : QColor(176, 0, 0));
    m_warning->setPalette(palette);
    if (!warning.isEmpty())
        toolkit::announce(m_warning, warning);
}

bool IssuerDialog::save() const
{
    // The number as typed, unless it reads as one: then in its one form, T and 13 digits.
    const Invoice::Registration check = Invoice::checkRegistration(m_registration->text().toStdString());
    const std::string registration = check.number.empty() ? toStd(m_registration->text()) : check.number;
    const bool saved = IssuerProfile::save({toStd(m_name->text()), registration, toStd(m_address->toPlainText()),
                                            toStd(m_telephone->text()), toStd(m_bankAccount->toPlainText())});
    // An untouched number is not written. The stored one may lie beyond the field's range or have
    // moved on while the dialog was open, and writing the shown value would set it back.
    if (m_nextNumber->value() == m_shownNumber)
        return saved;
    // setNextNumber() stands first so that it runs even when the profile could not be saved; with
    // `saved` in front, && would skip it.
    return IssuerProfile::setNextNumber(m_nextNumber->value()) && saved;
}
