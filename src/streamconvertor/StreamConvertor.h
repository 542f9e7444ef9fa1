// The stream converter's components. After `registerComponents`, each is made from the names of its source and its
// destination (see ConvertType.cpp):
//
//     auto converter = createComponentObject<IStreamToFile>(kLocalClass, {}, "UNKNOWN", "MP4");
//
// One thread at a time drives a component. What fails answers false and leaves a ConvertResult as the thread's last
// error. Option keys are exact; unknown ones are ignored.
#pragma once

#include "infra/Function.h"
#include "infra/Packet.h"
#include "infra/SharedPtr.h"
#include "infra/component/Component.h"
#include "mediabase/Bytes.h"
#include "streamconvertor/ConvertResult.h"

#include <map>
#include <string>

namespace Zarvo::StreamConvertor {

/// Makes the three components known to the registry. Any thread may call it, any number of times.
void registerComponents();

using OptionMap = std::map<std::string, int64_t, std::less<>>;

/// Bytes that belong to a component, valid until the next call into it.
class IStreamConvertorData {
public:
    virtual ~IStreamConvertorData() = default;
    virtual const uint8_t* data() const = 0;
    virtual size_t length() const = 0;

    ByteView bytes() const { return {data(), length()}; }
};

using DataPtr = Memory::TSharedPtr<IStreamConvertorData>;

/// Makes the converter of `Interface` for a pair of formats, named as the application names them.
template <class Interface>
class IConvertorFactory : public Component::IFactoryUnknown {
public:
    /// An unknown destination gives a component that cannot be opened.
    virtual Interface* create(std::string_view sourceName, std::string_view destinationName) = 0;
};

/// What the two components that write files have in common. They detect the source's format themselves.
class IFileConvertor : public Component::IUnknown {
public:
    /// Takes the place of a file. A block belongs at "fileoffset", which may lie in what came before, or at the end
    /// when "offsettype" is 1.
    using OutputProc = Infra::TFunction2<void, OptionMap&, IStreamConvertorData&>;

    /// "preheaderlen", before an open: the bytes to reserve for an MP4's index in front of the media.
    /// "convertmode", after it: (1, 0) goes on in NAME_1.mp4, NAME_2.mp4, ... whenever the video format changes.
    virtual bool setOption(std::string_view key, int value, int extra) = 0;

    /// "encryptkey_aes", after an open: the key of an encrypted stream. Without it the ciphertext is written.
    virtual bool setExtInfo(std::string_view key, ByteView data) = 0;

    /// After the end, "filecount": how many files an MP4 conversion wrote; "soundleftout": 1 when the source had sound
    /// of which the output holds nothing, because the destination cannot carry it or it could not be decoded;
    /// "shapeleftout": 1 when the source's container states a shape of its pixels that neither the destination nor the
    /// pictures' own headers can state, so that players show them square;
    /// "picturewritten": 1 when the output holds at least one picture (also while the conversion runs);
    /// "pictureseen" and "soundseen": 1 when the source held pictures or sound, converted or not; "videocodec" and
    /// "soundcodec": the StreamParser::EncodeType of the latest of them; "mpeg1": 1 when that video, which the parser
    /// files as MPEG-2, is MPEG-1. Other keys read 0.
    virtual bool getOption(std::string_view key, int64_t& value) = 0;

    /// The index of an unfinished MP4, with its place as "seekpos" and "seektype".
    virtual bool getSeekInfo(DataPtr& data, OptionMap& info) = 0;
};

/// A stream's bytes in, a container file out.
class IStreamToFile : public IFileConvertor {
public:
    static constexpr std::string_view kInterfaceName = "StreamToFile";
    using IFactory = IConvertorFactory<IStreamToFile>;

    /// Both close a conversion that is still open.
    virtual bool openWithCallback(OutputProc proc) = 0;
    virtual bool open(const std::string& outputPath) = 0;

    /// Takes pieces of any size. Until the format is known, after 4096 bytes at the earliest, the answer is false with
    /// kBadInput, but the bytes are kept. From a failed write on it is false with kWriteFailed. A piece that brought
    /// pictures which the destination cannot carry answers false with kUnsupported: they are left out, while the rest
    /// of the piece and what follows are converted, so a recording that is to stay in step ends there.
    virtual bool inputData(ByteView data) = 0;

    /// Completes the file; releasing the component does not. False after a failed write, when an MP4 has no track
    /// because it cannot carry the video's codec, and with kBadInput when nothing was converted (an MP4 of sound
    /// alone); the files that it wrote are then removed. Pictures left out after
    /// others were written do not fail it: the file plays what it holds.
    virtual bool close() = 0;
};

/// A file in, a container file out, on a thread of the component's own. Between `start` and `stop`, only
/// `getProgress` may be called; both procs run on that thread.
class IFileToFile : public IFileConvertor {
public:
    static constexpr std::string_view kInterfaceName = "FileToFile";
    using IFactory = IConvertorFactory<IFileToFile>;

    /// Receives kUnsupported, kWriteFailed or kKeyMismatch; the conversion goes on. Its answer is ignored.
    using ErrorProc = Infra::TFunction1<int, int>;

    virtual bool openWithCallback(const std::string& inputPath, OutputProc proc) = 0;
    virtual bool open(const std::string& inputPath, const std::string& outputPath) = 0;
    virtual bool start(ErrorProc errorProc) = 0;

    /// 100 only once the output is complete.
    virtual bool getProgress(int& percent) = 0;

    /// Ends the conversion where it stands and completes the output. False for the reasons of `IStreamToFile::close`,
    /// and when the input could not be read, had the wrong key, or held bytes but nothing to convert. The output files
    /// are written under names of their own beside their paths, and take their places, over any files there, only when
    /// the conversion has succeeded, at its end or at `stop`; a failure removes them and leaves those files as they
    /// were.
    virtual bool stop() = 0;
};

/// A stream's bytes in, another stream's bytes out. The source "rtp" is taken as RTP; any other is detected.
class IStreamToStream : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "StreamToStream";
    using IFactory = IConvertorFactory<IStreamToStream>;

    virtual bool inputData(ByteView data) = 0;

    /// Says that the input has ended: what waited for further frames is converted. A header that a stream form never
    /// completes stays as it is.
    virtual bool inputEnd() = 0;

    /// All that has been converted since the last call; for RTP, the next packet. False when there is nothing.
    virtual bool getOutput(DataPtr& data) = 0;

    /// The keys are listed in RtpOptions.cpp. `setExtInfo` also takes "encryptkey_aes".
    virtual bool setRtpParam(std::string_view key, int value) = 0;
    virtual bool getRtpParam(std::string_view key, int64_t& value) = 0;
    virtual bool setExtInfo(std::string_view key, ByteView data) = 0;

    /// `length` becomes that of the value, or 0 when the buffer is too small for it.
    virtual bool getRtpData(std::string_view key, MutableByteView buffer, size_t& length) = 0;

    /// "soundleftout": 1 when the source had sound of which the output holds nothing, because the destination cannot
    /// carry it or it could not be decoded; "soundlate": 1 when it holds none because the sound came after a header
    /// that states no sound had gone out (AVI's stream form, whose first pictures did not wait that long for it);
    /// "shapeleftout", "pictureseen", "soundseen", "videocodec", "soundcodec" and "mpeg1" as for files.
    /// Each tells of all that has been converted so far. Other keys read 0.
    virtual bool getOption(std::string_view key, int64_t& value) = 0;

    /// "ts_new" and "ps_new" use these two in place of `inputData` and `getOutput`; what `inputEnd` gives them comes
    /// with the next `convertBuffered`.
    virtual bool appendData(ByteView data) = 0;
    virtual bool convertBuffered(Memory::CPacket& out) = 0;

    /// "soundwait", before the first input, for a source read from storage whose output nobody watches as it is
    /// written: the writers may hold its first pictures up to `value` milliseconds for its first sound, where they
    /// would wait two seconds (soundWaitFor in SoundAhead.h tells how long a file's sound needs).
    virtual bool setOption(std::string_view key, int value, int extra) = 0;
};

} // namespace Zarvo::StreamConvertor
