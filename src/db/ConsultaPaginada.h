#pragma once
// @short A large table shown a page at a time: the database counts, filters and sorts it.

#include "db/OrigenFilas.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QVariantList>

#include <vector>

class Sentencia;

// The rows of a table that may hold millions: only a few pages of rows are held at
// once, read when asked for; the column filters ("contains", without regard to case)
// and the order are clauses of the statements, so they cover the whole table.
// The password column is never read.
class ConsultaPaginada : public OrigenFilas {
    Q_OBJECT
public:
    ConsultaPaginada(QString nombre, QString tabla, QString campoClave, bool soloLectura,
        int filasPorPagina = 10000, int paginasGuardadas = 3, QObject* parent = nullptr);

    const QString& nombre() const { return nombre_; }
    QString tabla() const override { return tabla_; }

    // Counts the rows; an open data set keeps what it holds.
    void abrir();
    void cerrar();
    bool activo() const { return activo_; }
    // Rows held in memory now (for tests and measurements).
    int filasEnMemoria() const;
    int filasPorPagina() const { return filasPorPagina_; }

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

private:
    // "where ..." for both backends, with its values.
    void condicion(QString& mysql, QString& sqlite, QVariantList& parametros) const;
    QString orden() const;
    void contar();
    void olvidarPaginas();
    const std::vector<QVariantList>& pagina(int numero) const;
    QVariant clave(int fila) const;

    QString nombre_;
    QString tabla_;
    QString campoClave_;
    bool soloLectura_;
    int filasPorPagina_;
    int paginasGuardadas_;
    QStringList campos_;
    QList<int> tipos_; // TipoColumna by field
    bool activo_ = false;
    int total_ = 0;
    QMap<int, QString> filtros_;
    int campoOrden_ = -1;
    Qt::SortOrder sentidoOrden_ = Qt::AscendingOrder;
    mutable QHash<int, std::vector<QVariantList>> paginas_;
    mutable QList<int> usoPaginas_; // most recent last
};
