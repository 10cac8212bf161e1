#include "app/earthapp.h"

int main(int argc, char** argv)
{
    EarthApplication* app = new EarthApplication(argc, argv);
    app->init();
    app->exec();
    delete app;
    return 0;
}
