#pragma once
// @short A large table shown a page at a time: the database counts, filters and sorts it
// on a thread of its own while the window goes on.

#include "db/Dialecto.h"
#include "db/HiloConsultas.h"
#include "db/OrigenFilas.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QVariantList>

#include <vector>

// The rows of a table that may hold millions: only a few pages of rows are held at
// once. The column filters ("contains", without regard to case) and the order are
// clauses of the statements, so they cover the whole table. Counting and reading run
// beside the window: a row not read yet is empty until its page arrives
// (filasLeidas), and numFilas() counts the rows read until the count arrives. A new
// filter or order drops what was asked for the old one. The password column is never read.
class ConsultaPaginada : public OrigenFilas {
    Q_OBJECT
public:
    ConsultaPaginada(QString nombre, QString tabla, QString campoClave, bool soloLectura,
        int filasPorPagina = 500, int paginasGuardadas = 40, QObject* parent = nullptr);
    ~ConsultaPaginada() override;

    const QString& nombre() const { return nombre_; }
    QString tabla() const override { return tabla_; }

    // Starts counting and reading the first rows; an open data set keeps what it holds.
    void abrir();
    void cerrar();
    bool activo() const { return activo_; }
    // Rows held in memory now (for tests and measurements).
    int filasEnMemoria() const;
    int filasPorPagina() const { return filasPorPagina_; }
    // Lets window messages run until nothing is asked of the database any more (the
    // indexes of the first opening included); false when the time ran out first.
    bool esperar(int milisegundos = 60000);

    // OrigenFilas
    QStringList campos() const override { return campos_; }
    int numFilas() const override { return total_; }
    QVariant valor(int fila, int campo) const override;
    bool editable() const override { return !soloLectura_; }
    bool admiteEliminar() const override { return !soloLectura_; }
    void escribir(int fila, int campo, const QVariant& valor) override;
    void eliminarFila(int fila) override;
    bool filtraEnOrigen() const override { return true; }
    void establecerFiltroCampo(int campo, const QString& texto) override;
    QString filtroCampo(int campo) const override { return filtros_.value(campo); }
    void ordenarPor(int campo, Qt::SortOrder orden) override;
    bool leyendo() const override { return !pedidas_.isEmpty() || cuentaPendiente_; }
    bool cuentaPendiente() const override { return cuentaPendiente_; }
    // Whether that row has been read and is held.
    bool filaLeida(int fila) const override;

    // One read of rows, made on the worker: statements tried in turn until the rows are
    // there (a sort column's empty values are a stretch of their own).
    struct Tramo {
        QString sql;    // without "limit"
        QString cuenta; // counts the same rows
        QVariantList parametros;
    };
    struct Lectura {
        std::vector<Tramo> tramos;
        int limite = 0;
        qint64 salto = 0;
        bool invertir = false; // read from the end backwards
        int columnas = 0;
    };

private:
    struct Pagina {
        std::vector<QVariantList> filas;
    };
    struct Pedida {
        Vigencia vigencia;
        quint64 turno = 0;
    };
    struct Condicion {
        QStringList partes;
        QVariantList parametros;
    };
    Condicion condicion() const;
    QString seleccion() const;
    Lectura lecturaPagina(int numero) const;
    Lectura lecturaDesde(const QVariantList* ancla, bool atras, qint64 salto, int limite) const;
    bool usaAnclas() const;

    void reiniciar(bool contar);
    void pedirPagina(int numero) const;
    void pedirCuenta();
    void paginaLeida(int numero, std::vector<QVariantList> filas);
    void cuentaLeida(qint64 n);
    void fallo(const QString& mensaje);
    void cancelarPedidas();
    void cancelarCuenta();
    void cambiarTotal(int total);
    void asegurarIndices();
    void olvidarPaginas();
    void terminado(); // one request less on its way
    QVariant clave(int fila) const;

    QString nombre_;
    QString tabla_;
    QString campoClave_;
    bool soloLectura_;
    int filasPorPagina_;
    int paginasGuardadas_;
    QStringList campos_;
    QList<int> tipos_; // TipoColumna by field
    MotorBD motor_ = MotorBD::Ninguno;
    bool activo_ = false;
    int total_ = 0;
    bool cuentaPendiente_ = false;
    QMap<int, QString> filtros_;
    int campoOrden_ = -1;
    Qt::SortOrder sentidoOrden_ = Qt::AscendingOrder;

    HiloConsultas hiloPaginas_;
    HiloConsultas hiloCuenta_;
    Vigencia vigenciaCuenta_;
    Vigencia vigenciaApertura_; // the indexes: wanted while the data set is open
    mutable QHash<int, Pagina> paginas_;
    mutable QList<int> usoPaginas_; // most recent last
    mutable QHash<int, Pedida> pedidas_;
    mutable quint64 turno_ = 0;
    // Sort value and key of rows whose place is known: where reads can start.
    mutable QMap<int, QVariantList> anclas_;
    mutable int trabajos_ = 0; // requests on their way, indexes included
};
