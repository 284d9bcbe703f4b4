/*
 * Sets up the test environment: a temporary folder that the program's path helpers point at, and a
 * data module opened either on a SQLite file in that folder or on a fresh MariaDB database, plus
 * query helpers. CarpetaPrueba must outlive the data module, and TearDown keeps that by resetting
 * datos first.
 */
#include "support/EntornoPrueba.h"

#include "core/Rutas.h"
#include "support/ServidorMariaDB.h"

#include <QFile>
#include <QSqlQuery>

CarpetaPrueba::CarpetaPrueba()
{
    // Paths are derived from the executable path, so pointing it into the temporary folder moves
    // the settings file and database there. dir_ already exists here because members are built
    // before this body runs.
    Rutas::establecerEjecutable(dir_.filePath(QStringLiteral("velmoran")));
    Rutas::establecerComprobacionEscritura({});
    configuracion = TConfiguracion{};
    configuracion.ubicacionAdjuntos = Rutas::carpeta() + QStringLiteral("Adjuntos");
}

CarpetaPrueba::~CarpetaPrueba()
{
    Rutas::establecerEjecutable({});
    Rutas::establecerComprobacionEscritura({});
    configuracion = TConfiguracion{};
}

QString CarpetaPrueba::ini() const
{
    return Rutas::ficheroIni();
}

void CarpetaPrueba::escribirIni(const QByteArray& contenido) const
{
    QFile f(ini());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the test settings file");
    f.write(contenido);
}

QByteArray CarpetaPrueba::leerIni() const
{
    QFile f(ini());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void abrirMariaDBPrueba(Tmd& datos)
{
    static int numero = 0;
    ServidorMariaDB& s = ServidorMariaDB::instancia();
    // The static counter gives every call in this process its own database name: velmoran_1, then
    // velmoran_2, and so on.
    const QString nombre = QStringLiteral("velmoran_%1").arg(++numero);
    s.crearBD(nombre);
    datos.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"), s.puerto(), nombre,
        s.usuario(), s.contrasena());
    QFile script(QStringLiteral(":/sql/mysql.sql"));
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("the MySQL creation script is missing from the resources");
    ejecutarScript(datos.bd(), QString::fromUtf8(script.readAll()));
}

void PruebaBD::SetUp()
{
    carpeta = std::make_unique<CarpetaPrueba>();
    datos = std::make_unique<Tmd>();
    md = datos.get();
    if (GetParam() == MotorBD::SQLite)
        datos->abrirSQLite(carpeta->ruta(QStringLiteral("velmoran.db")));
    else
        abrirMariaDBPrueba(*datos);
}

void PruebaBD::TearDown()
{
    // The data module closes before the folder holding its SQLite file is removed.
    datos.reset();
    md = nullptr;
    carpeta.reset();
}

QStringList PruebaBD::columna(const QString& sql, const QVariantList& parametros) const
{
    QSqlQuery q = datos->consultar(sql, parametros);
    QStringList r;
    while (q.next())
        r << q.value(0).toString();
    return r;
}

QVariant PruebaBD::valor(const QString& sql, const QVariantList& parametros) const
{
    QSqlQuery q = datos->consultar(sql, parametros);
    // Only the first row's first value is returned; with no row the result is an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}
