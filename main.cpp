#include <QApplication>

#include "Unit1.h"
#include "Unit2.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Form1 = new TForm1;
    Form1->show();
    Form2 = new TForm2;
    return app.exec();
}
