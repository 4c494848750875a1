/*
 * Unpacks the score XML of a zip archive, parses it into a tree of GpifElement and indexes that
 * tree by kind and id for the converters. archiveScore yields the XML bytes; parseGpif builds the
 * tree through the recursive readElement, moves it into the context and only then fills the index
 * with pointers into it. Lookups by name that find nothing return empty elements and can be
 * chained without tests, while resolve throws on a broken reference. The context also carries the
 * counters that spendRecords raises and checks, and the list of shortened texts that heldText
 * fills.
 */
#include "gp/modern/gpif.h"

#include <QXmlStreamReader>

#include <string_view>
#include <unordered_map>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tavlo::gp {

namespace {

// Compared with the size the archive states for the entry, before a buffer of that size is
// allocated.
constexpr zip_uint64_t entrySizeLimit = 134217728; // 128 MiB
// The root is at depth 0, so 64 nested levels pass. This also bounds the recursion of readElement,
// which takes one stack frame per level.
constexpr int depthLimit = 63;
constexpr std::uint64_t elementLimit = 2000000;

// The object is static, so the reference stays valid after the call. Its name is empty, which
// makes present() false, and it has no children, so a further child() on it returns it again.
const GpifElement& emptyChild()
{
    static const GpifElement empty;
    return empty;
}

const GpifElement& emptyProperty()
{
    static const GpifElement empty;
    return empty;
}

// Matches the whole path, so a score.gpif in some other folder of the archive is not taken.
bool isScoreEntry(const QString& path)
{
    return path.compare(QLatin1String("Content/score.gpif"), Qt::CaseInsensitive) == 0 ||
           path.compare(QLatin1String("score.gpif"), Qt::CaseInsensitive) == 0;
}

struct ZipArchive {
    zip_t* archive = nullptr;
    // zip_discard closes the archive without writing anything and releases the source it was
    // opened from, so after a successful open the source must not be freed separately.
    ~ZipArchive()
    {
        if (archive)
            zip_discard(archive);
    }
};

} // namespace

const char* const gpifBudgetMessage = "GPIF score exceeds the import budget of 1,000,000 bars, beats and notes";

// --- element access ----------------------------------------------------------

const GpifElement& GpifElement::child(QStringView childName) const
{
    for (const GpifElement& c : children)
        if (c.name == childName)
            return c;
    return emptyChild();
}

QString GpifElement::childText(QStringView childName) const
{
    return child(childName).text.trimmed();
}

const QString* GpifElement::findAttribute(QStringView attributeName) const
{
    for (const auto& [name, value] : attributes)
        if (name == attributeName)
            return &value;
    return nullptr;
}

QString GpifElement::attribute(QStringView attributeName) const
{
    const QString* value = findAttribute(attributeName);
    return value ? *value : QString();
}

const GpifElement& GpifElement::property(QStringView propertyName) const
{
    const GpifElement& properties = child(u"Properties");
    for (const GpifElement& c : properties.children) {
        // An element without a "name" attribute compares as an empty text, so a search for a
        // non-empty name passes over it.
        const QString* name = c.findAttribute(u"name");
        const QStringView value = name ? QStringView(*name) : QStringView();
        if (value == propertyName)
            return c;
    }
    return emptyProperty();
}

// The entries hold views of the name attributes and pointers to the elements, not copies: the
// owner must stay alive and unchanged for as long as this object is used.
GpifProperties::GpifProperties(const GpifElement& owner)
{
    const GpifElement& properties = owner.child(u"Properties");
    entries_.reserve(properties.children.size());
    for (const GpifElement& c : properties.children) {
        const QString* name = c.findAttribute(u"name");
        entries_.emplace_back(name ? QStringView(*name) : QStringView(), &c);
    }
}

const GpifElement& GpifProperties::operator()(QStringView propertyName) const
{
    // The entries keep document order, so of two properties with one name the first is found, just
    // as in GpifElement::property.
    for (const auto& [name, element] : entries_)
        if (name == propertyName)
            return *element;
    return emptyProperty();
}

double GpifElement::propertyFloat(QStringView prefix, QStringView suffix, double fallback) const
{
    // A missing property needs no test here: the empty element has an empty "Float" text, which
    // does not parse and so gives the fallback.
    QString name = prefix.toString();
    name.append(suffix);
    return toDouble(property(name).childText(u"Float"), fallback);
}

const GpifElement& GpifContext::resolve(const QString& kind, const QString& id) const
{
    // Must come first: the ids of a worker's context are empty, so a lookup there would report
    // each kind as missing. The element returned belongs to the tree of the shared context.
    if (shared)
        return shared->resolve(kind, id);
    const auto k = ids.find(kind);
    // parseGpif makes a map for each child of the root even when no element in it has an id, so an
    // empty map also counts as a missing kind.
    requireGpif(k != ids.end() && !k->second.empty(), QStringLiteral("Missing GPIF ") + kind);
    const auto e = k->second.find(id);
    requireGpif(e != k->second.end(), QStringLiteral("Broken GPIF ") + kind + QStringLiteral(" reference: ") + id);
    return *e->second;
}

void GpifContext::requireWithinBudget(std::uint64_t records) const
{
    // A count equal to the budget still passes.
    if (records <= recordBudget)
        return;
    if (budgetFileBytes > 0)
        throw std::runtime_error(scoreRecordBudgetMessage(records, budgetFileBytes));
    throw std::runtime_error(gpifBudgetMessage);
}

void GpifContext::spendRecords(std::uint64_t n, std::uint64_t bytesEach)
{
    // The counters are raised before they are tested, so a throw leaves the refused records
    // counted. With a budget of 100 and 98 records so far, 2 more pass, while 3 more throw and
    // leave the count at 101.
    recordCount += n;
    requireWithinBudget(recordCount);
    estimatedBytes += n * bytesEach;
    requireGpif(estimatedBytes <= memoryLimit, scoreTooLargeMessage);
}

std::string GpifContext::heldText(const QString& text, qsizetype length, const char* what)
{
    // size() counts UTF-16 units, of which there are never fewer than characters, so a text that
    // passes here fits without a scan.
    if (text.size() <= length)
        return utf8(text);
    // `end` moves in UTF-16 units and `kept` in characters. For a length of 2 and a text of one
    // letter, a surrogate pair and another letter (4 units), end goes 0, 1, 3 and the cut falls
    // after the pair.
    qsizetype end = 0;
    for (qsizetype kept = 0; end < text.size() && kept < length; ++kept)
        end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
    // More units than `length` need not mean more characters: one letter and one pair are 3 units
    // but 2 characters, so with a length of 2 the text is returned whole and no notice is
    // recorded.
    if (end == text.size())
        return utf8(text);
    // Each kind is listed once, however many texts of that kind are cut.
    if (std::find(shortenedTexts.begin(), shortenedTexts.end(), what) == shortenedTexts.end())
        shortenedTexts.emplace_back(what);
    return utf8(text.left(end));
}

QString shortenedTextsNotice(const std::vector<std::string>& kinds)
{
    if (kinds.empty())
        return {};
    QString list;
    for (const std::string& kind : kinds) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QString::fromStdString(kind);
    }
    return QStringLiteral("Texts longer than a GP5 file can hold were shortened: ") + list + QLatin1Char('.');
}

// --- small helpers -------------------------------------------------------------

QStringList splitWords(QStringView text)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Runs of white space count as one separator, and a blank text gives an empty list.
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        // False only after trailing white space, where the skip above ran to the end and no word
        // follows.
        if (i > start)
            out.append(text.mid(start, i - start).toString());
    }
    return out;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

void requireGpif(bool condition, const QString& message)
{
    if (!condition)
        throw std::runtime_error(message.toStdString());
}

// String literals choose this overload, so a check that passes builds no QString.
void requireGpif(bool condition, const char* message)
{
    if (!condition)
        throw std::runtime_error(message);
}

int toInt(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : fallback;
}

double toDouble(const QString& text, double fallback)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Qt also parses "inf" and "nan" successfully, so ok alone would let them through.
    return ok && std::isfinite(v) ? v : fallback;
}

// --- XML -----------------------------------------------------------------------

void askToGoOn(const std::function<bool(int, int)>* progress)
{
    if (progress && !(*progress)(0, 0))
        throw GpifCancelled();
}

namespace {

// Element and attribute names, one string each however often they occur.
class NameTable {
public:
    QString operator()(QStringView name)
    {
        const std::u16string_view key(name.utf16(), std::size_t(name.size()));
        if (const auto it = names_.find(key); it != names_.end())
            return it->second;
        QString held = name.toString();
        // The key must view `held`, not `name`, whose characters belong to the reader and do not
        // last. Moving a QString hands over its buffer, so the view still points at the text once
        // the value is in the map.
        const std::u16string_view heldKey(QStringView(held).utf16(), std::size_t(held.size()));
        return names_.emplace(heldKey, std::move(held)).first->second;
    }

private:
    // The keys view the text of their own values, which never changes.
    std::unordered_map<std::u16string_view, QString> names_;
};

// While the XML is parsed the import has no share of its bars to tell: the
// progress function hears (0, 0) every few thousand elements, which lets
// Cancel stop a large file early.
constexpr std::uint64_t elementsPerAsk = 8192;

GpifElement readElement(QXmlStreamReader& reader, int depth, std::uint64_t& count, NameTable& names,
                        const std::function<bool(int, int)>* progress)
{
    // The count is shared by the whole recursion, so the limit applies to the document and not to
    // a single branch.
    ++count;
    requireGpif(depth <= depthLimit && count <= elementLimit, "GPIF XML exceeds its structural limits");
    if (count % elementsPerAsk == 0)
        askToGoOn(progress);
    GpifElement element;
    element.name = names(reader.name());
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.isEmpty()) {
        element.attributes.reserve(std::size_t(attributes.size()));
        for (const QXmlStreamAttribute& a : attributes) {
            // Of two attributes with one local name (in two namespaces) the later holds.
            QString value = a.value().toString();
            const auto held = std::find_if(element.attributes.begin(), element.attributes.end(),
                                           [&](const auto& attribute) { return attribute.first == a.name(); });
            if (held != element.attributes.end())
                held->second = std::move(value);
            else
                element.attributes.emplace_back(names(a.name()), std::move(value));
        }
    }
    // Every reader of a text trims it: white space before the first and
    // after the last character that is not is left out, so the indentation
    // of an element that only holds elements builds no string.
    QString space;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The recursive call returns after consuming the child's own end tag, so the next
            // EndElement seen in this loop closes this element.
            element.children.push_back(readElement(reader, depth + 1, count, names, progress));
            break;
        case QXmlStreamReader::EndElement:
            return element;
        case QXmlStreamReader::Characters:
            if (reader.isWhitespace()) {
                // White space is held back until more text follows. The pieces "a", " " and "b"
                // give "a b", whereas a blank piece after "b" stays in `space` and is dropped.
                if (!element.text.isEmpty())
                    space.append(reader.text());
            } else {
                element.text.append(space);
                space.clear();
                element.text.append(reader.text());
            }
            break;
        // Predefined entities and character references arrive as Characters, so ordinary escaped
        // text does not end up here.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw std::runtime_error("GPIF XML entities and document types are not supported");
        default:
            break;
        }
    }
    // Reached when the XML breaks off or is malformed. The partial element is returned, and
    // parseGpif then throws because the reader has an error.
    return element;
}

} // namespace

void parseGpif(GpifContext& context, const QByteArray& xml, bool fromGpx, std::uint64_t storedBytes)
{
    QXmlStreamReader reader(xml);
    bool haveRoot = false;
    std::uint64_t count = 0;
    GpifElement root;
    NameTable names;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // A document type stands ahead of the root element, so it is met in this loop and not in
        // readElement.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            throw std::runtime_error("GPIF document types are not supported");
        if (token == QXmlStreamReader::StartElement) {
            requireGpif(!haveRoot, "Multiple GPIF roots");
            root = readElement(reader, 0, count, names, context.progress);
            haveRoot = true;
        }
    }
    // Tested before the root's name, so that malformed XML is reported as such and not as an
    // archive without a score.
    if (reader.hasError())
        throw std::runtime_error("Invalid GPIF XML: " + reader.errorString().toStdString());
    requireGpif(root.name == QLatin1String("GPIF"), "The GP archive does not contain a GPIF score");
    const std::uint64_t stored = storedBytes > 0 ? storedBytes : std::uint64_t(xml.size());
    // The budget is only ever lowered here. A smaller one set by the caller stays, and so does its
    // budgetFileBytes, which selects the message of requireWithinBudget.
    if (scoreRecordBudget(stored) < context.recordBudget) {
        context.recordBudget = scoreRecordBudget(stored);
        context.budgetFileBytes = stored;
    }

    // Must precede the index below: adding a child may reallocate the root's children and would
    // leave pointers to them dangling.
    if (fromGpx && root.childText(u"GPVersion").isEmpty()) {
        GpifElement version;
        version.name = QStringLiteral("GPVersion");
        version.text = QStringLiteral("6");
        root.children.push_back(std::move(version));
    }
    context.root = std::move(root);
    const QString version = context.root.childText(u"GPVersion");
    // Only the part before the first dot counts: "8.1" gives 8 and sets the flag, "7.6" gives 7
    // and does not. A missing or non-numeric version counts as 0.
    context.gp8 = toInt(version.section(QLatin1Char('.'), 0, 0), 0) > 7;

    // The root is never changed after this, so the pointers stay valid.
    for (const GpifElement& kind : context.root.children) {
        // Children of the root with the same name share one map, so an id must be unique across
        // all of them. The same id under different kinds is allowed.
        auto& byId = context.ids[kind.name];
        for (const GpifElement& element : kind.children) {
            const QString id = element.attribute(u"id");
            if (id.isEmpty())
                continue;
            requireGpif(byId.emplace(id, &element).second, "Duplicate GPIF identifier");
        }
    }
}

// --- zip archives --------------------------------------------------------------

QByteArray archiveScore(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. The source reads straight from `bytes`, which
    // must therefore outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw std::runtime_error("Could not read GP archive");
    }
    ZipArchive zip;
    zip.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip.archive) {
        // A failed open leaves the source with the caller, and ZipArchive has nothing to discard,
        // so it is freed by hand.
        zip_source_free(source);
        throw std::runtime_error("Could not read GP archive");
    }

    const zip_int64_t entries = zip_get_num_entries(zip.archive, 0);
    zip_int64_t chosen = -1;
    zip_stat_t chosenStat;
    zip_stat_init(&chosenStat);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* rawName = zip_get_name(zip.archive, zip_uint64_t(i), 0);
        if (!rawName)
            continue;
        const QString path = QString::fromUtf8(rawName);
        if (!isScoreEntry(path))
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        const bool stated = zip_stat_index(zip.archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
        // Each matching entry must state a size from 1 byte up to the limit, even if a later match
        // replaces it: the last match in archive order is the one read.
        requireGpif(stated && st.size >= 1 && st.size <= entrySizeLimit, "GPIF score exceeds the import size limit");
        chosen = i;
        chosenStat = st;
    }
    requireGpif(chosen >= 0, "This GP archive does not contain score.gpif");

    const char* damaged = "The compressed GPIF score is damaged";
    // A stat field means something only when its bit in `valid` is set; otherwise the check is
    // skipped and opening the entry decides.
    if ((chosenStat.valid & ZIP_STAT_ENCRYPTION_METHOD) && chosenStat.encryption_method != ZIP_EM_NONE)
        throw std::runtime_error(damaged);
    if ((chosenStat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(chosenStat.comp_method, 0))
        throw std::runtime_error(damaged);

    zip_file_t* file = zip_fopen_index(zip.archive, zip_uint64_t(chosen), 0);
    requireGpif(file != nullptr, damaged);
    QByteArray xml(qsizetype(chosenStat.size), Qt::Uninitialized);
    zip_uint64_t got = 0;
    bool ok = true;
    while (got < chosenStat.size) {
        // One call may return fewer bytes than asked for, hence the loop. A return of 0 before the
        // stated size means that the entry is too short.
        const zip_int64_t n = zip_fread(file, xml.data() + got, chosenStat.size - got);
        if (n <= 0) {
            ok = false;
            break;
        }
        got += zip_uint64_t(n);
    }
    if (ok) {
        char extra = 0;
        // One more read must return 0: an entry longer than stated is refused, and libzip gets to
        // the end of the data, where it compares the checksum.
        ok = zip_fread(file, &extra, 1) == 0;
    }
    // Closed before the check below throws, so that a failed read does not leave the entry open.
    if (zip_fclose(file) != 0)
        ok = false;
    requireGpif(ok, damaged);
    return xml;
}

} // namespace tavlo::gp
