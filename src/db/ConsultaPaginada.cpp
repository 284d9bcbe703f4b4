#include "db/ConsultaPaginada.h"

#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/Esquema.h"
#include "db/Sentencia.h"
#include "db/Tmd.h"

#include <QSqlQuery>
#include <QTimer>

#include <algorithm>

namespace {

// A long text shows its start in a grid; the rest stays in the database.
constexpr int caracteresTextoLargo = 2000;

QString patronContiene(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('!'), QStringLiteral("!!"));
    t.replace(QLatin1Char('%'), QStringLiteral("!%"));
    t.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

} // namespace

ConsultaPaginada::ConsultaPaginada(QString nombre, QString tabla, QString campoClave, bool soloLectura,
    int filasPorPagina, int paginasGuardadas, QObject* parent)
    : OrigenFilas(parent)
    , nombre_(std::move(nombre))
    , tabla_(std::move(tabla))
    , campoClave_(std::move(campoClave))
    , soloLectura_(soloLectura)
    , filasPorPagina_(std::max(1, filasPorPagina))
    , paginasGuardadas_(std::max(2, paginasGuardadas))
{
    if (const Tabla* t = Esquema::tabla(tabla_)) {
        for (const Columna& c : t->columnas) {
            if (c.nombre.compare(QStringLiteral("CONTRASENA"), Qt::CaseInsensitive) == 0)
                continue;
            campos_ << c.nombre;
            tipos_ << static_cast<int>(c.tipo);
        }
    }
}

void ConsultaPaginada::abrir()
{
    if (activo_)
        return;
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    olvidarPaginas();
    contar();
    activo_ = true;
    Q_EMIT filasRecargadas();
}

void ConsultaPaginada::cerrar()
{
    if (!activo_)
        return;
    activo_ = false;
    total_ = 0;
    olvidarPaginas();
    Q_EMIT filasRecargadas();
}

int ConsultaPaginada::filasEnMemoria() const
{
    int n = 0;
    for (const auto& p : paginas_)
        n += static_cast<int>(p.size());
    return n;
}

void ConsultaPaginada::olvidarPaginas()
{
    paginas_.clear();
    usoPaginas_.clear();
}

void ConsultaPaginada::condicion(QString& mysql, QString& sqlite, QVariantList& parametros) const
{
    QStringList my;
    QStringList lite;
    for (auto it = filtros_.cbegin(); it != filtros_.cend(); ++it) {
        const QString& c = campos_[it.key()];
        switch (static_cast<TipoColumna>(tipos_[it.key()])) {
        case TipoColumna::FechaHora:
            // Matched against the text the grid shows.
            my << QStringLiteral("DATE_FORMAT(%1, '%d/%m/%Y %H:%i:%s') LIKE ? ESCAPE '!'").arg(c);
            lite << QStringLiteral("strftime('%d/%m/%Y %H:%M:%S', %1) LIKE ? ESCAPE '!'").arg(c);
            break;
        case TipoColumna::Entero64:
        case TipoColumna::Real:
            my << QStringLiteral("CAST(%1 AS CHAR) LIKE ? ESCAPE '!'").arg(c);
            lite << QStringLiteral("CAST(%1 AS TEXT) LIKE ? ESCAPE '!'").arg(c);
            break;
        default: {
            my << QStringLiteral("%1 LIKE ? ESCAPE '!'").arg(c);
            // LIKE folds only a to z there: enough for a text of those letters, while
            // one with accented letters is compared in capitals (a slower, whole-text upper).
            const bool ascii = std::all_of(it.value().cbegin(), it.value().cend(), [](QChar ch) { return ch.unicode() < 0x80; });
            lite << (ascii ? QStringLiteral("%1 LIKE ? ESCAPE '!'") : QStringLiteral("upper(%1) LIKE upper(?) ESCAPE '!'")).arg(c);
            break;
        }
        }
        parametros << patronContiene(it.value());
    }
    if (!my.isEmpty()) {
        mysql = QStringLiteral(" where ") + my.join(QStringLiteral(" and "));
        sqlite = QStringLiteral(" where ") + lite.join(QStringLiteral(" and "));
    }
}

QString ConsultaPaginada::orden() const
{
    if (campoOrden_ < 0)
        return {};
    const QString sentido = sentidoOrden_ == Qt::AscendingOrder ? QStringLiteral("asc") : QStringLiteral("desc");
    // The key breaks ties, so that pages read one after another neither repeat nor skip rows.
    return QStringLiteral(" order by %1 %2, %3 %2").arg(campos_[campoOrden_], sentido, campoClave_);
}

void ConsultaPaginada::contar()
{
    QString my;
    QString lite;
    QVariantList parametros;
    condicion(my, lite, parametros);
    const QString base = QStringLiteral("select count(*) from ") + tabla_;
    QSqlQuery q = md->consultar(Sentencia(base + my, base + lite), parametros);
    total_ = q.next() ? q.value(0).toInt() : 0;
}

const std::vector<QVariantList>& ConsultaPaginada::pagina(int numero) const
{
    auto it = paginas_.find(numero);
    if (it != paginas_.end()) {
        usoPaginas_.removeOne(numero);
        usoPaginas_ << numero;
        return it.value();
    }
    while (usoPaginas_.size() >= paginasGuardadas_)
        paginas_.remove(usoPaginas_.takeFirst());

    QStringList columnas;
    for (int i = 0; i < campos_.size(); ++i) {
        if (static_cast<TipoColumna>(tipos_[i]) == TipoColumna::TextoLargo)
            columnas << QStringLiteral("substr(%1, 1, %2) %1").arg(campos_[i]).arg(caracteresTextoLargo);
        else
            columnas << campos_[i];
    }
    QString my;
    QString lite;
    QVariantList parametros;
    condicion(my, lite, parametros);
    const QString inicio = QStringLiteral("select %1 from %2").arg(columnas.join(QStringLiteral(", ")), tabla_);
    const QString fin = orden() + QStringLiteral(" limit %1 offset %2").arg(filasPorPagina_).arg(qint64(numero) * filasPorPagina_);
    QSqlQuery q = md->consultar(Sentencia(inicio + my + fin, inicio + lite + fin), parametros);
    std::vector<QVariantList> filas;
    filas.reserve(static_cast<size_t>(filasPorPagina_));
    while (q.next()) {
        QVariantList f;
        f.reserve(campos_.size());
        for (int i = 0; i < campos_.size(); ++i)
            f << q.value(i);
        filas.push_back(std::move(f));
    }
    usoPaginas_ << numero;
    return paginas_.insert(numero, std::move(filas)).value();
}

QVariant ConsultaPaginada::valor(int fila, int campo) const
{
    if (!activo_ || fila < 0 || fila >= total_ || campo < 0 || campo >= campos_.size())
        return {};
    try {
        const auto& p = pagina(fila / filasPorPagina_);
        const size_t i = static_cast<size_t>(fila % filasPorPagina_);
        return i < p.size() ? p[i].value(campo) : QVariant();
    } catch (const std::exception& e) {
        // Asked while a grid paints: the box waits until the painting is over, and
        // the pages are not read again until the data set is opened again.
        const QString mensaje = mensajeError(e);
        auto* self = const_cast<ConsultaPaginada*>(this);
        self->total_ = 0;
        self->olvidarPaginas();
        QTimer::singleShot(0, self, [self, mensaje] {
            Q_EMIT self->filasRecargadas();
            dialogos().error(mensaje);
        });
        return {};
    }
}

QVariant ConsultaPaginada::clave(int fila) const
{
    const QVariant k = valor(fila, indiceCampo(campoClave_));
    if (k.isNull())
        throw ErrorBaseDatos(QStringLiteral("La fila %1 ya no está en %2").arg(fila + 1).arg(nombre_));
    return k;
}

void ConsultaPaginada::escribir(int fila, int campo, const QVariant& v)
{
    if (soloLectura_)
        OrigenFilas::escribir(fila, campo, v);
    const QString& c = campos_.value(campo);
    const QVariantMap recortado = Tmd::recortarFila(tabla_, {{c, v}});
    md->ejecutar(QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(tabla_, c, campoClave_),
        {recortado.value(c), clave(fila)});
    // The page is read again: it shows what the database holds now.
    const int numero = fila / filasPorPagina_;
    paginas_.remove(numero);
    usoPaginas_.removeOne(numero);
    Q_EMIT filaCambiada(fila);
}

void ConsultaPaginada::eliminarFila(int fila)
{
    if (soloLectura_)
        OrigenFilas::eliminarFila(fila);
    md->ejecutar(QStringLiteral("delete from %1 where %2 = ?").arg(tabla_, campoClave_), {clave(fila)});
    olvidarPaginas();
    contar();
    Q_EMIT filasRecargadas();
}

void ConsultaPaginada::establecerFiltroCampo(int campo, const QString& texto)
{
    if (campo < 0 || campo >= campos_.size() || filtros_.value(campo) == texto)
        return;
    if (texto.isEmpty())
        filtros_.remove(campo);
    else
        filtros_.insert(campo, texto);
    if (!activo_)
        return;
    olvidarPaginas();
    contar();
    Q_EMIT filasRecargadas();
}

void ConsultaPaginada::ordenarPor(int campo, Qt::SortOrder sentido)
{
    if (campo >= campos_.size())
        campo = -1;
    if (campo == campoOrden_ && sentido == sentidoOrden_)
        return;
    campoOrden_ = campo;
    sentidoOrden_ = sentido;
    if (!activo_)
        return;
    olvidarPaginas();
    Q_EMIT filasRecargadas();
}
