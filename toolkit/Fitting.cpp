#include "toolkit/Fitting.h"

#include "toolkit/Controls.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

namespace toolkit {

QSize boundedToScreen(const QWidget* window, QSize wanted)
{
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    return wanted.boundedTo(screen->availableGeometry().size() - kFrameRoom);
}

ScrollingContent::ScrollingContent(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // The window behind the fields, as without a scroll area.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

QSize ScrollingContent::sizeHint() const
{
    // The content whole, and room for the scroll bar where the screen cannot hold its height
    // (then the bar takes its width beside the fields).
    QSize whole = widget() ? widget()->sizeHint() : QSize();
    const int frame = 2 * frameWidth();
    whole += QSize(frame, frame);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen && whole.height() > screen->availableGeometry().height() - kFrameRoom.height())
        whole.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return whole;
}

QSize ScrollingContent::minimumSizeHint() const
{
    // As wide as the content (it never scrolls sideways), and a few of its lines tall.
    const int width = widget() ? widget()->minimumSizeHint().width() : 0;
    return {width + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this),
            4 * fontMetrics().height()};
}

namespace {

class PlaceholderShade : public QObject {
public:
    explicit PlaceholderShade(QLineEdit* edit) : QObject(edit), m_edit(edit)
    {
        apply();
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::PaletteChange && !m_applying)
            apply();
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        QPalette palette = m_edit->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor base = palette.color(group, QPalette::Base);
            const QColor shown = palette.color(group, QPalette::PlaceholderText);
            // Its own grey where it reads already; a shade of it moved toward the text where not.
            if (contrastRatio(shown, base) < kTextContrast)
                palette.setColor(group, QPalette::PlaceholderText, readableShade(shown, base));
        }
        m_edit->setPalette(palette);
        m_applying = false;
    }

    QLineEdit* m_edit;
    bool m_applying = false;
};

} // namespace

void readablePlaceholders(QLineEdit* edit) { new PlaceholderShade(edit); }

} // namespace toolkit
