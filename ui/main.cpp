#include "Application.h"
#include "ProcessSetup.h"
#include "Unit1.h"

int main(int argc, char** argv) {
    kestrin::PrepareProcess();
    Application app(argc, argv);
    app.SetTitle("Kestrin23");
    Form1 = new TForm1();
    Form1->show();
    const int result = app.exec();
    delete Form1;
    return result;
}
