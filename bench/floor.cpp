// The floor of the start-up benchmarks: a bare Qt 6 Widgets program with what Kalvena's main
// window shows (a menu bar, a line edit, a button, two option groups, a few Japanese labels),
// computing nothing.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#ifdef KALVENA_QUIT_AFTER_SHOW
#include "app/FirstExpose.h"
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    auto* layout = new QVBoxLayout(&window);
    auto* menus = new QMenuBar(&window);
    for (const char* title : {"操作(&S)", "設定(&T)", "ヘルプ(&H)"})
        menus->addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("計算(&K)"));
    layout->setMenuBar(menus);
    layout->addWidget(new QLabel(QStringLiteral("税抜価格")));
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QPushButton(QStringLiteral("計算(&K)")));
    for (const char* group : {"変換方法", "計算方法"}) {
        auto* box = new QGroupBox(QString::fromUtf8(group));
        auto* row = new QHBoxLayout(box);
        row->addWidget(new QRadioButton(QStringLiteral("税抜→税込")));
        row->addWidget(new QRadioButton(QStringLiteral("税込→税抜")));
        layout->addWidget(box);
    }
    layout->addWidget(new QLabel(QStringLiteral("現在の税率は、5%です。")));
#ifdef KALVENA_QUIT_AFTER_SHOW
    startup::QuitOnFirstExpose::install(window);
#endif
    window.show();
    return app.exec();
}
