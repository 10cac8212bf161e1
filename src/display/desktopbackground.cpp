#include "display/desktopbackground.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kCommandTimeoutMs = 10000;
constexpr int kSwaybgStartMs = 2000;
const char* const kFrameNames[2] = {"vandri-0.png", "vandri-1.png"};

/// A GVariant string literal, as gsettings parses its value argument.
QString gvariantString(const QString& s)
{
    QString escaped = s;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

/// file:// URI of an absolute path, every byte outside [A-Za-z0-9-._~/]
/// percent-encoded.
QString fileUri(const QString& path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

/// A double-quoted word of sway's command language.
QString swayQuoted(const QString& s)
{
    QString escaped = s;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool hasAny(const QStringList& names, std::initializer_list<const char*> wanted)
{
    for (const char* w : wanted)
        if (names.contains(QLatin1String(w)))
            return true;
    return false;
}

} // namespace

DesktopBackground::Desktop DesktopBackground::detect(const QProcessEnvironment& env)
{
    const QStringList names = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(QLatin1Char(':'));
    if (hasAny(names, {"kde"}))
        return Desktop::Plasma;
    if (hasAny(names, {"x-cinnamon", "cinnamon"}))
        return Desktop::Cinnamon;
    if (hasAny(names, {"mate"}))
        return Desktop::Mate;
    if (hasAny(names, {"gnome", "unity", "budgie", "budgie-desktop", "pop"}))
        return Desktop::Gnome;
    if (hasAny(names, {"xfce"}))
        return Desktop::Xfce;
    if (hasAny(names, {"sway"}))
        return Desktop::Sway;
    if (hasAny(names, {"hyprland", "wayfire", "river", "labwc", "wlroots"}))
        return Desktop::Wlroots;
    const bool wayland = env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland")
                         || !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (wayland)
        return env.contains(QStringLiteral("SWAYSOCK")) ? Desktop::Sway : Desktop::Wlroots;
    return Desktop::X11Root;
}

QString DesktopBackground::cacheDirectory(const QProcessEnvironment& env)
{
    QString base = env.value(QStringLiteral("XDG_CACHE_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/vandri");
}

DesktopBackground::DesktopBackground(Desktop desktop)
    : desktop(desktop), directory(cacheDirectory(QProcessEnvironment::systemEnvironment()))
{
}

// The last swaybg is left running on purpose (deleting its QProcess would
// end it): it keeps showing the last frame after the program has ended.
DesktopBackground::~DesktopBackground() = default;

bool DesktopBackground::fail(const QString& what, const QString& message)
{
    if (!reported)
        std::fprintf(stderr, "Cannot set the desktop background: %s: %s\n", what.toLocal8Bit().constData(),
                     message.trimmed().toLocal8Bit().constData());
    reported = true;
    return false;
}

// Written next to its final name and renamed into place, so a desktop never
// reads half a file.
QString DesktopBackground::writeFrame(const QImage& frame)
{
    if (!QDir().mkpath(directory)) {
        fail(directory, QStringLiteral("cannot create the directory"));
        return QString();
    }
    const QString path = directory + QLatin1Char('/') + QLatin1String(kFrameNames[nextName]);
    nextName = 1 - nextName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !frame.save(&file, "PNG") || !file.commit()) {
        fail(path, file.errorString());
        return QString();
    }
    return path;
}

bool DesktopBackground::run(const QString& program, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.start(program, args);
    const QString what = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    if (!p.waitForStarted(kCommandTimeoutMs))
        return fail(what, p.errorString());
    if (!p.waitForFinished(kCommandTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return fail(what, QStringLiteral("no answer"));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(what, QString::fromLocal8Bit(p.readAllStandardError()));
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

bool DesktopBackground::show(const QImage& frame)
{
    if (desktop == Desktop::X11Root)
        return root.show(frame);
    const QString file = writeFrame(frame);
    if (file.isEmpty())
        return false;
    const QString uri = fileUri(file);
    const bool firstFrame = !optionsSet;
    optionsSet = true;
    switch (desktop) {
    case Desktop::Gnome:
        return showGsettings("org.gnome.desktop.background", "picture-uri", uri)
               && showGsettings("org.gnome.desktop.background", "picture-uri-dark", uri)
               && (!firstFrame || showGsettings("org.gnome.desktop.background", "picture-options", "zoom"));
    case Desktop::Cinnamon:
        return showGsettings("org.cinnamon.desktop.background", "picture-uri", uri)
               && (!firstFrame || showGsettings("org.cinnamon.desktop.background", "picture-options", "zoom"));
    case Desktop::Mate:
        return showGsettings("org.mate.background", "picture-filename", file)
               && (!firstFrame || showGsettings("org.mate.background", "picture-options", "zoom"));
    case Desktop::Plasma:
        return showPlasma(uri);
    case Desktop::Xfce:
        return showXfce(file);
    case Desktop::Sway:
        return showSway(file);
    case Desktop::Wlroots:
        return showSwaybg(file);
    case Desktop::X11Root:
        break;
    }
    return false;
}

bool DesktopBackground::showGsettings(const char* schema, const char* key, const QString& value)
{
    return run(QStringLiteral("gsettings"),
               {QStringLiteral("set"), QLatin1String(schema), QLatin1String(key), gvariantString(value)});
}

// Plasma's scripting call sets the image wallpaper of every desktop.
bool DesktopBackground::showPlasma(const QString& uri)
{
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{uri}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);   // the string inside [ ]
    const QString script = QStringLiteral(
        "var all = desktops();\n"
        "for (var i = 0; i < all.length; i++) {\n"
        "    all[i].wallpaperPlugin = \"org.kde.image\";\n"
        "    all[i].currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
        "    all[i].writeConfig(\"Image\", %1);\n"
        "}\n").arg(literal);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCommandTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(QStringLiteral("org.kde.PlasmaShell.evaluateScript"), reply.errorMessage());
    return true;
}

// Every monitor and workspace has its own last-image property.
bool DesktopBackground::showXfce(const QString& file)
{
    const QString xfconf = QStringLiteral("xfconf-query");
    const QStringList channel = {QStringLiteral("-c"), QStringLiteral("xfce4-desktop")};
    QByteArray listing;
    if (!run(xfconf, channel + QStringList{QStringLiteral("-l")}, &listing))
        return false;
    QStringList properties;
    for (const QByteArray& line : listing.split('\n'))
        if (line.trimmed().endsWith("/last-image"))
            properties << QString::fromLocal8Bit(line.trimmed());
    if (properties.isEmpty())
        return run(xfconf, channel + QStringList{QStringLiteral("-p"),
                                                 QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image"),
                                                 QStringLiteral("-n"), QStringLiteral("-t"),
                                                 QStringLiteral("string"), QStringLiteral("-s"), file});
    for (const QString& property : properties)
        if (!run(xfconf, channel + QStringList{QStringLiteral("-p"), property, QStringLiteral("-s"), file}))
            return false;
    return true;
}

bool DesktopBackground::showSway(const QString& file)
{
    return run(QStringLiteral("swaymsg"), {QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                                           swayQuoted(file), QStringLiteral("fill")});
}

// swaybg shows its image for as long as it runs: start the new one, then end
// the one that showed the previous frame.
bool DesktopBackground::showSwaybg(const QString& file)
{
    auto* next = new QProcess;
    next->start(QStringLiteral("swaybg"), {QStringLiteral("-o"), QStringLiteral("*"), QStringLiteral("-i"), file,
                                           QStringLiteral("-m"), QStringLiteral("fill")});
    if (!next->waitForStarted(kSwaybgStartMs)) {
        const QString message = next->errorString();
        delete next;
        return fail(QStringLiteral("swaybg -o * -i ") + file, message);
    }
    if (swaybg) {
        swaybg->terminate();
        swaybg->waitForFinished(kSwaybgStartMs);
        delete swaybg;
    }
    swaybg = next;
    return true;
}
