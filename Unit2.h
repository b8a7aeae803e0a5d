#pragma once
// The About window: a picture with the program's title and its author's contacts, and the help
// text below it. It is created once, hidden, and the same window is shown each time it is asked
// for. It handles no keys of its own: Esc does not close it, and Enter goes to the help text.
// It belongs to the window it is opened from: it stays above that window and has no taskbar entry
// of its own.
#include <QWidget>

class QEventLoop;
class QLabel;
class QTextEdit;
class QToolButton;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // Laid out for the screen's pixel density, and for the scale the desktop asked Qt for.
    explicit TForm2(QWidget* parent = nullptr);
    // Laid out for a screen of `dpi` pixels per inch; the window is designed at 96.
    explicit TForm2(int dpi, QWidget* parent = nullptr);

    // Shows the window application-modal over `owner`, with the focus in the help text, and
    // returns when it is closed. The event loop runs meanwhile, so the main window's timer keeps
    // ticking. The window comes at its stated place, or as near to it as the screen allows.
    void ShowModal(QWidget* owner = nullptr);

    QLabel* Image1;
    QToolButton* SpeedButton1;
    QTextEdit* RichEdit1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SpeedButton1Click();

    QEventLoop* modalLoop_ = nullptr;
};

extern TForm2* Form2;
