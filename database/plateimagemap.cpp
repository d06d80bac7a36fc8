/*
 * Holds each image path once under a number and each plate's images as a bitset over those
 * numbers, with an explicit order only for lists that are not ascending. setPlateList and
 * appendPlateList read the ImageList texts, guessing each path's number from the last list before
 * hashing it. addImage extends the map for a newly recorded image, and imagesCovering reads the
 * map back without repeats. Every change goes through writable(), so data shared with another
 * handle is copied before it changes.
 */
#include "plateimagemap.h"

#include <QtAlgorithms>

namespace {

constexpr int bitsPerWord = 64;

// Index of the highest set bit: 63 for bit 63 alone, 0 for 1. A zero word would give -1, which the
// Plate invariant rules out for the last word.
int highestBit(quint64 word) { return bitsPerWord - 1 - int(qCountLeadingZeroBits(word)); }

} // namespace

PlateImageMap::PlateImageMap() : d(std::make_shared<Data>()) {}

PlateImageMap PlateImageMap::fromLists(const QMap<int, QString>& imageLists)
{
    PlateImageMap map;
    // QMap walks the plates in ascending plate number, so new paths are numbered in the order
    // those lists first name them.
    for (auto it = imageLists.constBegin(); it != imageLists.constEnd(); ++it)
        map.setPlateList(it.key(), it.value());
    return map;
}

PlateImageMap::Data& PlateImageMap::writable()
{
    // Copy-on-write: while another handle shares the data it is copied first, so that handle keeps
    // what it had.
    if (d.use_count() > 1)
        d = std::make_shared<Data>(*d);
    return *d;
}

int PlateImageMap::imageNumber(const QString& path)
{
    // A known path is found without making the data writable, so asking for it never copies a
    // shared map.
    const auto found = d->numbers.constFind(path);
    if (found != d->numbers.constEnd())
        return *found;
    return writable().appendPath(path);
}

int PlateImageMap::Data::appendPath(const QString& path)
{
    const int number = paths.size();
    paths.append(path);
    numbers.insert(path, number);
    followers.push_back(-1);
    return number;
}

void PlateImageMap::append(Plate& plate, int image)
{
    const std::size_t word = std::size_t(image / bitsPerWord);
    const quint64 bit = quint64(1) << (image % bitsPerWord);
    const std::size_t words = plate.images.size();
    // A list that names an image again keeps its first place.
    if (word < words && (plate.images[word] & bit))
        return;
    // Once an explicit order exists, each new image goes to its end. Example: bits 5 and 9 are set
    // and 3 arrives; the highest bit 9 is above 3, so listOrder becomes 5, 9, 3.
    if (!plate.listOrder.empty()) {
        plate.listOrder.push_back(image);
    } else if (words > 0 && int(words - 1) * bitsPerWord + highestBit(plate.images.back()) > image) {
        // An image numbered lower than one already listed comes after it:
        // the bits alone would put it first.
        for (std::size_t w = 0; w < words; ++w)
            for (int b = 0; b < bitsPerWord; ++b)
                if (plate.images[w] >> b & 1)
                    plate.listOrder.push_back(int(w) * bitsPerWord + b);
        plate.listOrder.push_back(image);
    }
    // Grows by whole words only when the new bit needs it, so the last word holds that bit and is
    // never 0.
    if (word >= words)
        plate.images.resize(word + 1, 0);
    plate.images[word] |= bit;
}

int PlateImageMap::numberInList(Data& data, const QStringRef& path, int previous)
{
    const int guess = previous < 0 ? data.firstInList : data.followers[std::size_t(previous)];
    int number = guess;
    // A correct guess costs one comparison. Otherwise the path goes to the hash, and an unknown
    // path gets the next number.
    if (guess < 0 || data.paths.at(guess) != path) {
        // Most paths are known already: they are looked up without a copy.
        const auto found = data.numbers.constFind(QString::fromRawData(path.unicode(), path.size()));
        number = found != data.numbers.constEnd() ? *found : data.appendPath(path.toString());
    }
    // The answer becomes the guess for the next list: its first path, or the follower of previous.
    if (previous < 0)
        data.firstInList = number;
    else
        data.followers[std::size_t(previous)] = number;
    return number;
}

void PlateImageMap::setPlateList(int plate, const QString& imageList)
{
    writable().plates[plate] = Plate();
    appendPlateList(plate, imageList);
}

void PlateImageMap::appendPlateList(int plate, const QString& imageList)
{
    Data& data = writable();
    Plate& entry = data.plates[plate];
    // The plate entry was made above, so a "NULL" plate still exists with no images; hasPlate,
    // plateCount and addImage all see it.
    if (imageList == QLatin1String("NULL"))
        return;
    int previous = -1;
    for (const QStringRef& path : imageList.splitRef(QLatin1Char(','))) {
        // The "," after each entry leaves an empty last piece, which is skipped like any empty
        // piece.
        if (path.isEmpty())
            continue;
        previous = numberInList(data, path, previous);
        append(entry, previous);
    }
}

void PlateImageMap::addImage(const QString& path, const QVector<int>& plates)
{
    // When imageNumber has already copied shared data, writable() below finds the data unshared
    // and copies nothing.
    const int image = imageNumber(path);
    Data& data = writable();
    for (int plate : plates) {
        const auto found = data.plates.find(plate);
        if (found != data.plates.end())
            append(*found, image);
    }
}

QStringList PlateImageMap::imagesCovering(const QVector<int>& plates) const
{
    QStringList images;
    // One bit per known image marks what the result already holds. A plate's bitset never has more
    // words than this.
    std::vector<quint64> listed(std::size_t((d->paths.size() + bitsPerWord - 1) / bitsPerWord), 0);
    const auto list = [&](int image) {
        quint64& word = listed[std::size_t(image / bitsPerWord)];
        const quint64 bit = quint64(1) << (image % bitsPerWord);
        if (word & bit)
            return;
        word |= bit;
        images << d->paths.at(image);
    };
    for (int plate : plates) {
        const auto found = d->plates.constFind(plate);
        if (found == d->plates.constEnd())
            continue;
        if (!found->listOrder.empty()) {
            for (int image : found->listOrder)
                list(image);
            continue;
        }
        // A drag repeats plates: only the images not listed yet are looked at.
        for (std::size_t w = 0; w < found->images.size(); ++w) {
            // Masking with listed skips, all at once, the images that earlier plates gave.
            quint64 fresh = found->images[w] & ~listed[w];
            while (fresh) {
                const int b = int(qCountTrailingZeroBits(fresh));
                // Clears the lowest set bit, so bits are visited lowest first: 0b1010 gives bit 1,
                // then bit 3.
                fresh &= fresh - 1;
                list(int(w) * bitsPerWord + b);
            }
        }
    }
    return images;
}

bool PlateImageMap::hasPlate(int plate) const { return d->plates.contains(plate); }

int PlateImageMap::plateCount() const { return d->plates.size(); }

int PlateImageMap::imageCount() const { return d->paths.size(); }

std::size_t PlateImageMap::countedBytes() const
{
    std::size_t bytes = sizeof(Data) + d->followers.capacity() * sizeof(int);
    for (const QString& path : d->paths)
        bytes += sizeof(QString) + std::size_t(path.capacity() + 1) * sizeof(QChar);
    // The hash keys share the paths' text; each node holds a key, a number,
    // a hash and a link.
    bytes += std::size_t(d->numbers.size()) * (sizeof(QString) + sizeof(int) + sizeof(uint) + sizeof(void*));
    bytes += std::size_t(d->numbers.capacity()) * sizeof(void*);
    for (const Plate& plate : d->plates)
        bytes += sizeof(Plate) + sizeof(int) + sizeof(uint) + sizeof(void*) + plate.images.capacity() * sizeof(quint64)
                 + plate.listOrder.capacity() * sizeof(int);
    bytes += std::size_t(d->plates.capacity()) * sizeof(void*);
    return bytes;
}
