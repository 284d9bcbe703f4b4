#include "check/MensajeCorreo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

GMimeParserOptions* opcionesLectura = nullptr;

// Mail in the wild breaks the rules: encoded words glued to text, undeclared 8-bit
// headers, encoded words inside parameters. Read it the lenient way.
GMimeParserOptions* opciones()
{
    iniciarGMime();
    return opcionesLectura;
}

QString deUtf8(const char* texto)
{
    return texto ? QString::fromUtf8(texto) : QString();
}

// Header bytes as text: UTF-8 when valid, otherwise the fallback charsets.
QString decodificar8bit(const QByteArray& linea)
{
    // Most header lines are plain ASCII: nothing to guess.
    if (std::all_of(linea.cbegin(), linea.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != 0; }))
        return QString::fromLatin1(linea);
    char* texto = g_mime_utils_decode_8bit(opciones(), linea.constData(), static_cast<size_t>(linea.size()));
    QString r = QString::fromUtf8(texto);
    g_free(texto);
    return r;
}

// Lines of the header section: everything before the first empty line.
QStringList lineasDeCabecera(const QByteArray& bytes)
{
    QStringList lineas;
    qsizetype inicio = 0;
    while (inicio < bytes.size()) {
        qsizetype fin = bytes.indexOf('\n', inicio);
        if (fin < 0)
            fin = bytes.size();
        QByteArray linea = bytes.mid(inicio, fin - inicio);
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.isEmpty())
            break;
        lineas << decodificar8bit(linea);
        inicio = fin + 1;
    }
    return lineas;
}

// The parser reads header values as C strings, so a zero byte would cut a value short
// and let a sender slip past the criteria: it becomes U+FFFD instead.
QByteArray sinNulosEnCabecera(const QByteArray& bytes)
{
    qsizetype fin = bytes.indexOf("\n\r\n");
    const qsizetype finLf = bytes.indexOf("\n\n");
    if (fin < 0 || (finLf >= 0 && finLf < fin))
        fin = finLf;
    if (fin < 0)
        fin = bytes.size();
    if (!QByteArrayView(bytes).first(fin).contains('\0'))
        return bytes;
    QByteArray cabecera = bytes.first(fin);
    cabecera.replace('\0', QByteArrayLiteral("\xEF\xBF\xBD"));
    return cabecera.append(QByteArrayView(bytes).sliced(fin));
}

// Fields read by name, from the message or to shape its parts.
bool campoNecesario(QByteArrayView nombre)
{
    static const char* const necesarios[] = {"from", "subject", "date", "message-id", "content-type",
        "content-transfer-encoding", "content-disposition", "mime-version", "disposition-notification-to",
        "return-receipt-to"};
    for (const char* n : necesarios)
        if (nombre.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArrayView nombreCampo(QByteArrayView linea)
{
    const qsizetype dosPuntos = linea.indexOf(':');
    return (dosPuntos < 0 ? linea : linea.first(dosPuntos)).trimmed();
}

// The header cut to its first `limite` fields plus, from the rest, the first of each
// needed field not kept yet (with its folded lines); the body follows as it was. The
// bytes themselves when the header has no more fields than that.
QByteArray acotarCabecera(const QByteArray& bytes, qsizetype limite)
{
    qsizetype pos = 0;
    qsizetype campos = 0;
    qsizetype corte = -1;
    QList<QByteArray> vistos;
    while (pos < bytes.size()) {
        qsizetype fin = bytes.indexOf('\n', pos);
        if (fin < 0)
            fin = bytes.size();
        QByteArrayView linea(bytes.constData() + pos, fin - pos);
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.isEmpty())
            break;
        if (linea.front() != ' ' && linea.front() != '\t') {
            if (++campos > limite) {
                if (corte < 0)
                    corte = pos;
            } else if (campoNecesario(nombreCampo(linea))) {
                const QByteArray nombre = nombreCampo(linea).toByteArray().toLower();
                if (!vistos.contains(nombre))
                    vistos << nombre;
            }
        }
        pos = fin + 1;
    }
    if (corte < 0)
        return bytes;
    const qsizetype finCabecera = std::min(pos, bytes.size());
    QByteArray r = bytes.first(corte);
    bool copiando = false;
    for (qsizetype p = corte; p < finCabecera;) {
        qsizetype fin = bytes.indexOf('\n', p);
        fin = fin < 0 || fin >= finCabecera ? finCabecera : fin + 1;
        const QByteArrayView linea(bytes.constData() + p, fin - p);
        if (linea.front() != ' ' && linea.front() != '\t') {
            const QByteArray nombre = nombreCampo(linea).toByteArray().toLower();
            copiando = campoNecesario(nombre) && !vistos.contains(nombre);
            if (copiando)
                vistos << nombre;
        }
        if (copiando)
            r += linea;
        p = fin;
    }
    return r.append(QByteArrayView(bytes).sliced(finCabecera));
}

// Where the message stops being read for its parts: the line that would be boundary
// `limite` + 1 (any line starting with "--" counts, so real boundaries are never more);
// -1 when there are not that many.
qsizetype corteDePartes(const QByteArray& bytes, qsizetype limite)
{
    qsizetype cuenta = bytes.startsWith("--") ? 1 : 0;
    for (qsizetype p = bytes.indexOf("\n--"); p >= 0; p = bytes.indexOf("\n--", p + 3))
        if (++cuenta > limite)
            return p + 1;
    return -1;
}

// A stream that reads the bytes where they are: copying every message into the parser's
// own buffer cost more than parsing its header. The parts read their content from this
// stream later, so the bytes (shared, never written) live as long as the stream does.
GMimeStream* flujoSinCopia(const QByteArray& bytes)
{
    struct Retenidos {
        QByteArray bytes;
        GByteArray* envoltorio = nullptr;
    };
    auto* r = new Retenidos{bytes};
    r->envoltorio = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(r->bytes.constData())),
        static_cast<gsize>(r->bytes.size()));
    GMimeStream* flujo = g_mime_stream_mem_new_with_byte_array(r->envoltorio);
    // The stream must not free memory it does not own; the wrapper goes with the stream.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(flujo), FALSE);
    g_object_set_data_full(G_OBJECT(flujo), "velmoran-bytes", r, [](gpointer p) {
        auto* retenidos = static_cast<Retenidos*>(p);
        g_byte_array_free(retenidos->envoltorio, FALSE);
        delete retenidos;
    });
    return flujo;
}

// First mailbox of an address list (inside a group when the list starts with one).
InternetAddressMailbox* primerBuzon(InternetAddressList* lista)
{
    if (!lista)
        return nullptr;
    for (int i = 0; i < internet_address_list_length(lista); ++i) {
        InternetAddress* a = internet_address_list_get_address(lista, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            return INTERNET_ADDRESS_MAILBOX(a);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            if (InternetAddressMailbox* m = primerBuzon(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a))))
                return m;
        }
    }
    return nullptr;
}

QString direccionDeCabecera(GMimeObject* objeto, const char* nombre)
{
    const QString valor = deUtf8(g_mime_object_get_header(objeto, nombre)).trimmed();
    if (valor.isEmpty())
        return {};
    const QByteArray utf8 = valor.toUtf8();
    RefGMime<InternetAddressList> lista(internet_address_list_parse(opciones(), utf8.constData()));
    if (InternetAddressMailbox* m = primerBuzon(lista.get()))
        return deUtf8(internet_address_mailbox_get_addr(m));
    return valor;
}

// The value of a header as its bytes came, unfolded and trimmed; empty when absent.
QByteArray valorCrudo(GMimeObject* objeto, const char* nombre)
{
    GMimeHeaderList* lista = g_mime_object_get_header_list(objeto);
    GMimeHeader* cabecera = lista ? g_mime_header_list_get_header(lista, nombre) : nullptr;
    const char* crudo = cabecera ? g_mime_header_get_raw_value(cabecera) : nullptr;
    if (!crudo)
        return {};
    char* desplegado = g_mime_utils_header_unfold(crudo);
    const QByteArray valor = QByteArray(desplegado).trimmed();
    g_free(desplegado);
    return valor;
}

// GMime decodes a run of adjacent base64 words in one charset as one stream and stops at
// the padding that ends the first word, so "=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=" loses its
// second half. Each such run becomes one word holding the joined bytes, which also keeps a
// stateful charset (ISO-2022-JP) whose shift is split between words. Empty when no run
// needs it, so everything else is read exactly as GMime reads it.
QByteArray unirPalabrasBase64(const QByteArray& valor)
{
    // A run needs two base64 words: most values have no encoded word at all.
    const qsizetype primera = valor.indexOf("?=");
    if (primera < 0 || valor.indexOf("?=", primera + 2) < 0 || (!valor.contains("?B?") && !valor.contains("?b?")))
        return {};
    static const QRegularExpression palabra(QStringLiteral("=\\?([^?\\s]+)\\?[Bb]\\?([A-Za-z0-9+/=]*)\\?="));
    static const QRegularExpression blancos(QStringLiteral("^[ \\t]*$"));
    const QString texto = QString::fromLatin1(valor);
    QString unido;
    qsizetype copiado = 0;
    bool cambiado = false;
    QRegularExpressionMatchIterator it = palabra.globalMatch(texto);
    QRegularExpressionMatch inicio;
    QRegularExpressionMatch anterior;
    QByteArray bytes;
    bool relleno = false;
    const auto cerrarRacha = [&] {
        if (!inicio.hasMatch())
            return;
        if (relleno) {
            unido += QStringView(texto).sliced(copiado, inicio.capturedStart() - copiado);
            unido += QStringLiteral("=?") + inicio.captured(1) + QStringLiteral("?B?") + QString::fromLatin1(bytes.toBase64())
                + QStringLiteral("?=");
            copiado = anterior.capturedEnd();
            cambiado = true;
        }
        inicio = {};
    };
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const bool sigue = inicio.hasMatch()
            && m.captured(1).compare(inicio.captured(1), Qt::CaseInsensitive) == 0
            && blancos.match(QStringView(texto).sliced(anterior.capturedEnd(), m.capturedStart() - anterior.capturedEnd())).hasMatch();
        if (sigue) {
            relleno = relleno || anterior.captured(2).endsWith(QLatin1Char('='));
        } else {
            cerrarRacha();
            inicio = m;
            bytes.clear();
            relleno = false;
        }
        bytes += QByteArray::fromBase64(m.captured(2).toLatin1());
        anterior = m;
    }
    cerrarRacha();
    if (!cambiado)
        return {};
    unido += QStringView(texto).sliced(copiado);
    return unido.toLatin1();
}

QString finesDeLineaCRLF(QString texto)
{
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return texto;
}

QString nombreFichero(GMimeObject* objeto)
{
    if (GMIME_IS_PART(objeto))
        return deUtf8(g_mime_part_get_filename(GMIME_PART(objeto)));
    // An attached message is not a GMimePart; its name sits in the same parameters.
    if (const char* n = g_mime_object_get_content_disposition_parameter(objeto, "filename"))
        return deUtf8(n);
    return deUtf8(g_mime_object_get_content_type_parameter(objeto, "name"));
}

} // namespace

void iniciarGMime()
{
    static std::once_flag hecho;
    std::call_once(hecho, [] {
        g_mime_init();
        opcionesLectura = g_mime_parser_options_new();
        g_mime_parser_options_set_rfc2047_compliance_mode(opcionesLectura, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(opcionesLectura, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(opcionesLectura, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(opcionesLectura, TRUE);
        const char* juegos[] = {"utf-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(opcionesLectura, juegos);
    });
}

MensajeCorreo::MensajeCorreo()
{
    iniciarGMime();
}

MensajeCorreo::~MensajeCorreo() = default;

void MensajeCorreo::limpiar()
{
    fecha_ = QDateTime();
    direccionRemitente_.clear();
    nombreRemitente_.clear();
    asunto_.clear();
    idMensaje_.clear();
    direccionAcuseRecibo_.clear();
    lineasCabecera_.clear();
    partes_.clear();
    estructuraTruncada_ = false;
    partesOmitidas_ = false;
    mensaje_.reset();
    bytes_.clear();
    huella_.clear();
    cabeceraPendiente_.clear();
    hayCabeceraPendiente_ = false;
}

void MensajeCorreo::cargarCabecera(const QByteArray& bytes)
{
    limpiar();
    cabeceraPendiente_ = bytes;
    hayCabeceraPendiente_ = true;
    huella_ = huellaDeCabecera(bytes);
}

const MensajeCorreo& MensajeCorreo::leida() const
{
    if (hayCabeceraPendiente_) {
        // Reading fills the object's values: no object is made const, so this is safe.
        auto* yo = const_cast<MensajeCorreo*>(this);
        const QByteArray bytes = std::exchange(yo->cabeceraPendiente_, {});
        yo->leer(bytes, false);
    }
    return *this;
}

void MensajeCorreo::cargar(const QByteArray& bytes, bool completo)
{
    leer(bytes, true);
    huella_ = huellaDeCabecera(bytes);
    if (completo)
        bytes_ = bytes;
}

QByteArray huellaDeCabecera(QByteArrayView bytes)
{
    const qsizetype fin = bytes.startsWith("\r\n") ? 0 : bytes.indexOf(QByteArrayView("\r\n\r\n"));
    const QByteArrayView cabecera = fin < 0 ? bytes : bytes.first(fin == 0 ? 0 : fin + 2);
    return QCryptographicHash::hash(cabecera, QCryptographicHash::Sha256).toHex();
}

void MensajeCorreo::leer(const QByteArray& recibidos, bool conPartes)
{
    limpiar();
    const QByteArray bytes = acotarCabecera(sinNulosEnCabecera(recibidos), limiteCamposCabecera);
    lineasCabecera_ = lineasDeCabecera(bytes);

    RefGMime<GMimeStream> flujo(flujoSinCopia(bytes));
    if (conPartes) {
        // Boundaries open and close parts and nested structures: room for all of them.
        const qsizetype corte = corteDePartes(bytes, 10 * limitePartes);
        if (corte >= 0) {
            g_mime_stream_set_bounds(flujo.get(), 0, corte);
            partesOmitidas_ = true;
        }
    }
    RefGMime<GMimeParser> lector(g_mime_parser_new_with_stream(flujo.get()));
    mensaje_.reset(g_mime_parser_construct_message(lector.get(), opciones()));
    if (!mensaje_)
        return;
    GMimeObject* objeto = GMIME_OBJECT(mensaje_.get());

    if (GDateTime* fecha = g_mime_message_get_date(mensaje_.get()))
        fecha_ = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(fecha)).toLocalTime();

    InternetAddressMailbox* remitente = primerBuzon(g_mime_message_get_from(mensaje_.get()));
    const QByteArray desdeCrudo = valorCrudo(objeto, "From");
    const QByteArray desdeUnido = unirPalabrasBase64(desdeCrudo);
    RefGMime<InternetAddressList> releido;
    // GMime gives up on an address whose local part holds 8-bit bytes that are not UTF-8:
    // the value is decoded as the header lines are, then read again.
    const char* direccion = remitente ? internet_address_mailbox_get_addr(remitente) : nullptr;
    if (!desdeUnido.isEmpty() || (!desdeCrudo.isEmpty() && (!direccion || !*direccion))) {
        const QByteArray texto = decodificar8bit(desdeUnido.isEmpty() ? desdeCrudo : desdeUnido).toUtf8();
        releido.reset(internet_address_list_parse(opciones(), texto.constData()));
        if (InternetAddressMailbox* m = primerBuzon(releido.get()))
            remitente = m;
    }
    if (remitente) {
        direccionRemitente_ = deUtf8(internet_address_mailbox_get_addr(remitente));
        nombreRemitente_ = deUtf8(internet_address_get_name(INTERNET_ADDRESS(remitente)));
    }

    const QByteArray asuntoUnido = unirPalabrasBase64(valorCrudo(objeto, "Subject"));
    if (asuntoUnido.isEmpty()) {
        asunto_ = deUtf8(g_mime_message_get_subject(mensaje_.get()));
    } else {
        char* asunto = g_mime_utils_header_decode_text(opciones(), asuntoUnido.constData());
        asunto_ = deUtf8(asunto);
        g_free(asunto);
    }
    idMensaje_ = deUtf8(g_mime_object_get_header(objeto, "Message-Id")).trimmed();
    direccionAcuseRecibo_ = direccionDeCabecera(objeto, "Disposition-Notification-To");
    if (direccionAcuseRecibo_.isEmpty())
        direccionAcuseRecibo_ = direccionDeCabecera(objeto, "Return-Receipt-To");

    if (conPartes)
        recorrer(g_mime_message_get_mime_part(mensaje_.get()), 0);
}

void MensajeCorreo::recorrer(GMimeObject* objeto, int profundidad)
{
    if (!objeto)
        return;
    if (GMIME_IS_MULTIPART(objeto)) {
        // The parser itself gives up far deeper, leaving the parts below unseen; past
        // our own limit the message says so instead of hiding them.
        if (profundidad >= profundidadMaxima) {
            estructuraTruncada_ = true;
            return;
        }
        GMimeMultipart* varias = GMIME_MULTIPART(objeto);
        for (int i = 0; i < g_mime_multipart_get_count(varias); ++i)
            recorrer(g_mime_multipart_get_part(varias, i), profundidad + 1);
        return;
    }

    if (static_cast<qsizetype>(partes_.size()) >= limitePartes) {
        partesOmitidas_ = true;
        return;
    }
    Parte parte;
    parte.objeto = retenerGMime(objeto);
    parte.nombreFichero = nombreFichero(objeto);
    GMimeContentDisposition* disposicion = g_mime_object_get_content_disposition(objeto);
    const bool adjunta = disposicion && g_mime_content_disposition_is_attachment(disposicion);
    if (adjunta || !parte.nombreFichero.isEmpty()) {
        parte.tipo = TipoParte::Adjunto;
    } else if (GMIME_IS_TEXT_PART(objeto)) {
        parte.tipo = TipoParte::Texto;
    }
    partes_.push_back(std::move(parte));
}

QString MensajeCorreo::textoParte(int i) const
{
    const Parte& parte = partes_.at(static_cast<size_t>(i));
    if (parte.texto)
        return *parte.texto;
    if (parte.tipo != TipoParte::Texto || !parte.objeto) {
        parte.texto = QString();
        return {};
    }
    char* texto = g_mime_text_part_get_text(GMIME_TEXT_PART(parte.objeto.get()));
    // A charset GMime cannot convert leaves the bytes as they came.
    if (texto && !g_utf8_validate(texto, -1, nullptr)) {
        char* convertido = g_mime_utils_decode_8bit(opciones(), texto, strlen(texto));
        g_free(texto);
        texto = convertido;
    }
    // Only the start of a huge text is ever kept: it is converted alone.
    const qsizetype largo = texto ? static_cast<qsizetype>(strlen(texto)) : 0;
    QString convertido = QString::fromUtf8(texto, std::min(largo, 4 * limiteTextoParte));
    g_free(texto);
    convertido.truncate(limiteTextoParte);
    parte.texto = finesDeLineaCRLF(std::move(convertido));
    return *parte.texto;
}

QString MensajeCorreo::remitenteTexto() const
{
    if (nombreRemitente().isEmpty())
        return direccionRemitente();
    return nombreRemitente() + QStringLiteral(" <") + direccionRemitente() + QLatin1Char('>');
}

QString MensajeCorreo::tipoContenidoParte(int i) const
{
    GMimeObject* objeto = partes_.at(static_cast<size_t>(i)).objeto.get();
    GMimeContentType* tipo = objeto ? g_mime_object_get_content_type(objeto) : nullptr;
    if (!tipo)
        return {};
    char* texto = g_mime_content_type_get_mime_type(tipo);
    const QString r = QString::fromUtf8(texto).toLower();
    g_free(texto);
    return r;
}

bool MensajeCorreo::guardarParte(int i, const QString& ruta) const
{
    if (i < 0 || i >= numeroPartes())
        return false;
    GMimeObject* objeto = partes_[static_cast<size_t>(i)].objeto.get();

    RefGMime<GMimeStream> memoria(g_mime_stream_mem_new());
    if (GMIME_IS_PART(objeto)) {
        GMimeDataWrapper* contenido = g_mime_part_get_content(GMIME_PART(objeto));
        if (contenido && g_mime_data_wrapper_write_to_stream(contenido, memoria.get()) < 0)
            return false;
    } else if (GMIME_IS_MESSAGE_PART(objeto)) {
        GMimeMessage* adjunto = g_mime_message_part_get_message(GMIME_MESSAGE_PART(objeto));
        if (adjunto && g_mime_object_write_to_stream(GMIME_OBJECT(adjunto), nullptr, memoria.get()) < 0)
            return false;
    }
    GByteArray* datos = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memoria.get()));

    // NewOnly: a file already at the path is never overwritten.
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const qint64 largo = datos ? static_cast<qint64>(datos->len) : 0;
    if ((largo > 0 && fichero.write(reinterpret_cast<const char*>(datos->data), largo) != largo) || !fichero.flush()) {
        fichero.remove();
        return false;
    }
    return true;
}
