// Windows laid out by Qt's layouts on a small screen or with a large font:
//
// - boundedToScreen(): a window's size within the available area of its screen, with room for
//   the frame and the caption the window manager adds (not known before the window is shown);
// - ScrollingContent: the fields of a dialog in a scroll area that asks for its content's whole
//   size (Qt's own asks for no more than 36 × 24 lines of text), so the dialog is as large as its
//   fields where the screen has room and scrolls them where it has not, its buttons outside it;
// - readablePlaceholders(): a field's grey example text at 4.5:1 against the field, in the
//   palette it has now and in any it gets later.
#pragma once

#include <QScrollArea>
#include <QSize>

class QLineEdit;
class QWidget;

namespace toolkit {

// The room a frame and a caption take at most, outside a window's own size.
inline constexpr QSize kFrameRoom{16, 48};

QSize boundedToScreen(const QWidget* window, QSize wanted);

class ScrollingContent : public QScrollArea {
    Q_OBJECT
public:
    // Takes `content` (with its layout) into the scroll area.
    explicit ScrollingContent(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

void readablePlaceholders(QLineEdit* edit);

} // namespace toolkit
