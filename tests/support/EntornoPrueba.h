#pragma once
// @short Test fixtures: a folder of its own for the program's files, and a database on each backend.

#include "core/Configuracion.h"
#include "db/Dialecto.h"
#include "db/Tmd.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Readable test output for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Points the program at a fresh folder ("<tmp>/velmoran", its .INI and .db beside it)
// and resets the settings record to its defaults.
class CarpetaPrueba {
public:
    CarpetaPrueba();
    ~CarpetaPrueba();
    QString ruta(const QString& nombre) const { return dir_.filePath(nombre); }
    QString ini() const;
    // Writes the settings file with this exact content.
    void escribirIni(const QByteArray& contenido) const;
    QByteArray leerIni() const;

private:
    QTemporaryDir dir_;
};

// A data module connected to an empty database with every table, on SQLite or MariaDB.
class PruebaBD : public ::testing::TestWithParam<MotorBD> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Rows of a one-value query, as text.
    QStringList columna(const QString& sql, const QVariantList& parametros = {}) const;
    QVariant valor(const QString& sql, const QVariantList& parametros = {}) const;

    std::unique_ptr<CarpetaPrueba> carpeta;
    std::unique_ptr<Tmd> datos;
};

// Both backends; the name shows in test output ("SQLite", "MariaDB").
#define VELMORAN_EN_AMBOS_MOTORES(Suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(Motores, Suite, ::testing::Values(MotorBD::SQLite, MotorBD::MySQL), \
        [](const ::testing::TestParamInfo<MotorBD>& i) {                                      \
            return std::string(i.param == MotorBD::SQLite ? "SQLite" : "MariaDB");           \
        })

// Opens a fresh MariaDB database with every table on the given data module.
void abrirMariaDBPrueba(Tmd& datos);
