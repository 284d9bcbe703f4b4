#pragma once
// @short The program's own executable run as a timer or a remote shell runs it: no display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// How a run ended and what it printed; estado is -1 when it did not end normally.
struct ResultadoPrograma {
    int estado = -1;
    QString salida;
    QString errores;
};

// This process's environment without any display or platform choice.
inline QProcessEnvironment entornoSinPantalla()
{
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        entorno.remove(QString::fromLatin1(variable));
    return entorno;
}

// Started with no display; the caller owns the process.
inline QProcess* lanzarSinPantalla(const QString& ejecutable, const QStringList& argumentos)
{
    auto* p = new QProcess;
    p->setProcessEnvironment(entornoSinPantalla());
    p->start(ejecutable, argumentos);
    return p;
}

// Waits for its end (a program that waits for ever fails the test instead of holding it).
inline ResultadoPrograma terminarPrograma(QProcess& p)
{
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
        QString::fromLocal8Bit(p.readAllStandardError())};
}
