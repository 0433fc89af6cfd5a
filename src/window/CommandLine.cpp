#include "window/CommandLine.h"

#include "platform/text/Utf8.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace startup {

namespace {

constexpr std::string_view kEndOfOptions = "--";

// Qt's command-line parser writes its headings and errors in English; the
// program speaks Spanish whatever the desktop's language.
class ParserTexts : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (std::string_view(context) != "QCommandLineParser") return {};
        static const QHash<QString, QString> spanish = {
            {QStringLiteral("Usage: %1"), QStringLiteral("Uso: %1")},
            {QStringLiteral("[options]"), QStringLiteral("[opciones]")},
            {QStringLiteral("Options:"), QStringLiteral("Opciones:")},
            {QStringLiteral("Arguments:"), QStringLiteral("Argumentos:")},
            {QStringLiteral("Unknown option '%1'."), QStringLiteral("Opción desconocida: «%1».")},
            {QStringLiteral("Unknown options: %1."), QStringLiteral("Opciones desconocidas: %1.")},
            {QStringLiteral("Missing value after '%1'."),
             QStringLiteral("Falta un valor después de «%1».")},
            {QStringLiteral("Unexpected value after '%1'."),
             QStringLiteral("Sobra el valor después de «%1».")},
        };
        return spanish.value(QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

bool IsHelpOrVersion(std::string_view arg) {
    return arg == "-h" || arg == "--help" || arg == "-v" || arg == "--version";
}

// The arguments the parser takes as positional, as the bytes given: names
// need not be valid UTF-8, and text would lose what is not. The parser
// knows no option with a value, so an argument is positional when it comes
// after "--", is "-" alone, or does not start with "-".
std::vector<std::string> PositionalBytes(int argc, const char* const* argv) {
    std::vector<std::string> found;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (!optionsEnded && arg == kEndOfOptions) {
            optionsEnded = true;
        } else if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
            found.emplace_back(arg);
        }
    }
    return found;
}

[[noreturn]] void Fail(const QString& message) {
    const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
    std::fprintf(stderr, "%s: %s\nPruebe «%s --help» para más información.\n", program.constData(),
                 message.toLocal8Bit().constData(), program.constData());
    std::exit(EXIT_FAILURE);
}

} // namespace

bool AsksOnlyForText(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == kEndOfOptions) return false;
        if (IsHelpOrVersion(arg)) return true;
    }
    return false;
}

std::optional<std::string> ParseCommandLine(int argc, const char* const* argv) {
    ParserTexts texts;
    QCoreApplication::installTranslator(&texts);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Busca archivos por su nombre, y si se quiere por su tamaño, en una "
                       "carpeta y todas las que hay dentro de ella."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda y termina."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión y termina."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("CARPETA"),
        QStringLiteral("Carpeta donde empieza la búsqueda; si no se da, la carpeta de trabajo."),
        QStringLiteral("[CARPETA]"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool parsed = parser.parse(arguments);
    // Help and version win over anything else on the line.
    if (parser.isSet(help)) parser.showHelp(EXIT_SUCCESS);
    if (parser.isSet(version)) parser.showVersion();
    if (!parsed) Fail(parser.errorText());

    std::vector<std::string> folders = PositionalBytes(argc, argv);
    QCoreApplication::removeTranslator(&texts);
    if (folders.size() > 1) Fail(QStringLiteral("Sobran argumentos: se admite una sola carpeta."));
    if (folders.empty()) return std::nullopt;
    return std::move(folders.front());
}

std::string PrintableName(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = platform::Utf8SequenceLength(bytes, i);
        const char32_t code = length ? platform::DecodeUtf8(bytes, i, length) : 0;
        // C0 and C1 controls and DEL steer a terminal; so would stray bytes
        // its decoder takes as the start of one.
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
        if (length == 0 || control) {
            const std::size_t count = length ? length : 1;
            for (std::size_t k = 0; k < count; ++k) {
                const auto b = static_cast<unsigned char>(bytes[i + k]);
                if (b == '\n') {
                    out += "\\n";
                } else if (b == '\t') {
                    out += "\\t";
                } else {
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 0xF];
                }
            }
            i += count;
            continue;
        }
        if (bytes[i] == '\\') out += '\\';
        out.append(bytes, i, length);
        i += length;
    }
    return out;
}

} // namespace startup
