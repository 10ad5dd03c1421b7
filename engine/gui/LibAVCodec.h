#pragma once

#include "List.h"
#include "Str.h"
#include "Vector3D.h"

#include <cstdint>
#include <memory>

namespace Vantorel {

class Texture;
class TextureData;

// Decodes the video stream of a media file with FFmpeg into a bottom-up RGB picture that a
// texture shows, keeps a window of recently decoded frames and seeks by frame number. An
// audio stream's decoder is opened but nothing is decoded from it.
class LibAVCodec {
public:
    // The cache never holds more than this many bytes of pictures, whatever size is asked.
    static constexpr std::int64_t maxCacheBytes = std::int64_t(256) << 20;

    explicit LibAVCodec(int cacheSize);
    LibAVCodec(const LibAVCodec&) = delete;
    LibAVCodec& operator=(const LibAVCodec&) = delete;
    virtual ~LibAVCodec();

    // "AV using ffmpeg version : <libavutil identifier>\n".
    static Str versionString();

    bool open(const Str& path);
    // The next frame into the picture and the cache; false at the end of the media or on error.
    bool readFrame();
    // Positions so that the next readFrame gives frame n.
    bool seekFrame(int n);
    bool getCachedFrame(int n);
    void render();

    void setPictureCorners(const Vector3D& first, const Vector3D& second);
    Str path() const { return pathValue; }
    float aspectRatio() const { return aspect; }
    float frameRate() const { return framesPerSecond; }
    int frameCount() const { return frames; }
    int currentFrame() const;
    int frameStampDuration() const { return stampDuration; }
    bool keyFrame() const { return lastKeyFrame; }
    int codedPictureNumber() const { return pictureNumber; }
    int audioSampleRate() const { return sampleRate; }
    int audioChannels() const { return channels; }
    int cacheSize() const { return cacheEntries; }
    int cacheFirstFrame() const { return firstCachedFrame; }
    int currentCacheSlot() const { return cacheSlot; }
    int frameBytes() const { return pictureBytes; }
    // Width and height of the picture; 0 before a video stream is open.
    int width() const;
    int height() const;
    const std::uint8_t* picture() const { return rgbPicture.get(); }
    Texture* texture() const { return textureObject.get(); }

private:
    struct MediaState;
    struct CacheEntry {
        int frame = -1;
        std::unique_ptr<std::uint8_t[]> pixels;
    };

    bool decodeNext();
    void convertAndCache();
    void cacheFrame();
    void rebuildCache();
    void releaseCache();

    Str pathValue;
    std::unique_ptr<std::uint8_t[]> rgbPicture;
    double currentTime = 0;
    double decodeTime = 0;
    int frames = 0;
    int stampDuration = 0;
    int pictureNumber = 0;
    bool lastKeyFrame = false;
    int sampleRate = 0;
    int channels = 0;
    std::unique_ptr<MediaState> media;
    float aspect = 1.0f;
    std::unique_ptr<TextureData> textureData;
    std::unique_ptr<Texture> textureObject;
    Vector3D corner0{0, 0, 0};
    Vector3D corner1{0, 0, 0};
    float framesPerSecond = 24.0f;
    int pictureBytes = 0;
    int cacheEntries;
    int firstCachedFrame = -1;
    int cacheSlot = 0;
    List<CacheEntry*> cache;
    // The picture changed since render last handed it to the device.
    bool pictureChanged = false;
};

} // namespace Vantorel
