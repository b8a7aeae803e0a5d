#pragma once
// The About window: the program's title, its author's contacts and the help text.
#include <QWidget>

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    // Shows the window modally and returns when it is closed.
    void ShowModal();
};

extern TForm2* Form2;
