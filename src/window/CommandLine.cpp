#include "window/CommandLine.h"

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

// The options the toolkit takes out of its arguments, whichever layer of it
// reads them (the application, its GUI and widget layers, the X11 platform
// plugin): Qt 6's documented options and the ones its sources read. Each is
// also taken with two dashes; those with `equals` also as -name=VALUE.
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
    bool equals;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},        {"platformpluginpath", true, false},
    {"platformtheme", true, false},   {"plugin", true, false},
    {"qwindowgeometry", true, false}, {"geometry", true, false},
    {"qwindowtitle", true, false},    {"title", true, false},
    {"qwindowicon", true, false},     {"icon", true, false},
    {"session", true, false},         {"style", true, true},
    {"stylesheet", true, true},       {"qmljsdebugger", true, true},
    {"display", true, false},         {"name", true, false},
    {"visual", true, false},          {"reverse", false, false},
    {"testability", false, false},    {"widgetcount", false, false},
    {"nograb", false, false},         {"dograb", false, false},
    {"qdevel", false, false},         {"qdebug", false, false},
};

// How many arguments a toolkit option at `arg` takes up (itself and its
// value); 0 when `arg` is none of them.
int ToolkitOptionLength(std::string_view arg, bool valueFollows) {
    if (arg.size() < 2 || arg[0] != '-') return 0;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (name == option.name) return option.takesValue && valueFollows ? 2 : 1;
        if (option.equals && name.size() > option.name.size() &&
            name.substr(0, option.name.size()) == option.name && name[option.name.size()] == '=')
            return 1;
    }
    return 0;
}

// The arguments that are the program's own: all but the toolkit's options
// before "--" (and "--" and everything after it, as they are).
std::vector<std::string_view> OwnArguments(int argc, const char* const* argv, int toolkitArgc) {
    std::vector<std::string_view> own;
    for (int i = 1; i < argc;) {
        const int toolkit = i < toolkitArgc ? ToolkitOptionLength(argv[i], i + 1 < toolkitArgc) : 0;
        if (toolkit > 0) {
            i += toolkit;
        } else {
            own.emplace_back(argv[i++]);
        }
    }
    return own;
}

// The arguments the parser takes as positional, as the bytes given: names
// need not be valid UTF-8, and text would lose what is not. The parser
// knows no option with a value, so an argument is positional when it comes
// after "--", is "-" alone, or does not start with "-".
std::vector<std::string> PositionalBytes(const std::vector<std::string_view>& arguments) {
    std::vector<std::string> found;
    bool optionsEnded = false;
    for (const std::string_view arg : arguments) {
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

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// Reads `arguments` (the program's name first) with the program's options.
// Whether they parse; the parser then knows which options were given.
bool Parse(QCommandLineParser& parser, const char* program,
           const std::vector<std::string_view>& arguments) {
    parser.setApplicationDescription(
        QStringLiteral("Busca archivos por su nombre, y si se quiere por su tamaño, en una "
                       "carpeta y todas las que hay dentro de ella."));
    parser.addOption(
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Muestra esta ayuda y termina.")});
    parser.addOption(
        {{QStringLiteral("v"), kVersion}, QStringLiteral("Muestra la versión y termina.")});
    parser.addPositionalArgument(
        QStringLiteral("CARPETA"),
        QStringLiteral("Carpeta donde empieza la búsqueda; si no se da, la carpeta de trabajo."),
        QStringLiteral("[CARPETA]"));
    QStringList list{QString::fromLocal8Bit(program)};
    for (const std::string_view arg : arguments)
        list << QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size()));
    return parser.parse(list);
}

// Answers a command line that needs no window, and ends the program. The
// answer is written by an application object of its own: the parser's help
// and messages need one (for their Spanish texts), and a window's would need
// a display.
[[noreturn]] void Answer(char* program, const std::vector<std::string_view>& arguments) {
    int argc = 1;
    char* argv[] = {program, nullptr};
    const QCoreApplication textOnly(argc, argv);
    ParserTexts texts;
    QCoreApplication::installTranslator(&texts);
    QCommandLineParser parser;
    const bool parsed = Parse(parser, program, arguments);
    // Help and version win over anything else on the line.
    if (parser.isSet(kHelp)) parser.showHelp(EXIT_SUCCESS);
    if (parser.isSet(kVersion)) parser.showVersion();
    if (!parsed) Fail(parser.errorText());
    Fail(QStringLiteral("Sobran argumentos: se admite una sola carpeta."));
}

} // namespace

StartRequest ReadCommandLine(int argc, char** argv) {
    StartRequest request;
    request.toolkitArgc = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == kEndOfOptions) {
            request.toolkitArgc = i;
            break;
        }
    }
    const std::vector<std::string_view> own = OwnArguments(argc, argv, request.toolkitArgc);
    std::vector<std::string> folders = PositionalBytes(own);
    QCommandLineParser parser;
    const bool parsed = Parse(parser, argv[0], own);
    if (!parsed || parser.isSet(kHelp) || parser.isSet(kVersion) || folders.size() > 1)
        Answer(argv[0], own);
    if (!folders.empty()) request.startFolder = std::move(folders.front());
    return request;
}

} // namespace startup
