#pragma once
// @short A window's widget, action or timer found by its objectName, as the window tests reach them.

#include <QObject>
#include <QString>

#include <stdexcept>

// A missing child is a fault of the window under test: the test fails naming it.
template <typename T> T* hijo(const QObject& padre, const QString& nombre)
{
    T* h = padre.findChild<T*>(nombre);
    if (!h)
        throw std::runtime_error("no child '" + nombre.toStdString() + "' in '" + padre.objectName().toStdString() + "'");
    return h;
}

template <typename T> T* hijo(const QObject& padre, const char* nombre)
{
    return hijo<T>(padre, QString::fromUtf8(nombre));
}
