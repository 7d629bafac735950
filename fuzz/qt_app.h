// A headless application for the fuzz targets that draw: fonts, pixmaps and the screen need
// one. libFuzzer calls the initializer once; the replay main() calls it too when it exists.
#pragma once
#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}
