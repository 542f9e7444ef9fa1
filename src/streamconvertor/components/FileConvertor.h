/*
 * Keeps one ConvertContext for a component that writes files, taken from openContext through
 * finishContext to destroyContext, in that order. The destination name fixes the output type at
 * construction. While the context exists, options and keys go to it, and getOption reads all but
 * the file count from it. finishContext copies the results into members, which answer once
 * destroyContext has dropped the context.
 */
#pragma once

#include "streamconvertor/StreamConvManager.h"
#include "streamconvertor/components/ConvertorComponent.h"

namespace Zarvo::StreamConvertor {

/// The conversion and the options of a component that writes files. One thread at a time.
template <class Interface>
class TFileConvertor : public TConvertorComponent<Interface> {
public:
    TFileConvertor(std::string_view /*sourceName*/, std::string_view destinationName)
        : m_type(fileConvertType(destinationName))
    {
    }

    bool setOption(std::string_view key, int value, int extra) override
    {
        // A convert mode is dropped while nothing is open, whereas the preheader length is stored
        // and takes effect at the next openContext, so it has to be set before opening.
        if (key == "convertmode" && m_context)
            m_context->setConvertMode(value, extra);
        else if (key == "preheaderlen")
            m_preheaderlen = value;
        return true;
    }

    bool setExtInfo(std::string_view key, ByteView data) override
    {
        if (!data.data())
            return succeeded(kBadInput);
        if (key == kAesKeyOption && m_context)
            m_context->setKey(StreamParser::KeyType::Aes, data);
        return true;
    }

    bool getOption(std::string_view key, int64_t& value) override
    {
        // Set by finishContext alone: until then this reads the count of the conversion before, or
        // 0.
        if (key == "filecount")
            value = m_fileCount;
        else if (key == "soundleftout")
            value = m_soundLeftOut;
        else if (key == "shapeleftout")
            value = m_context ? m_context->pixelShapeLeftOut() : m_shapeLeftOut;
        else if (key == "picturewritten")
            value = m_context ? m_context->hasConvertedPicture() : m_pictureWritten;
        else
            value = sourceOption(m_context ? m_context->sourceMedia() : m_source, key);
        return true;
    }

    bool getSeekInfo(DataPtr& data, OptionMap& info) override
    {
        StreamPackage::PackageIndexInfo index;
        if (!m_context || !m_context->getSeekInfo(index))
            return false;
        // The shared pointer keeps only the view alive, not the bytes that `index` points to.
        data = std::make_shared<CStreamConvertorDataImpl>(ByteView(index.data, index.length));
        info["seekpos"] = static_cast<int64_t>(index.seekPosition);
        info["seektype"] = static_cast<int64_t>(index.seekOrigin);
        return true;
    }

protected:
    /// Null while nothing is open.
    ConvertContext* context() const { return m_context.get(); }

    template <class Path>
    bool openContext(Path path)
    {
        return succeeded(CStreamConvManager::openToFile(m_type, std::move(path), m_context, m_preheaderlen));
    }

    bool openContext(const IFileConvertor::OutputProc& proc)
    {
        if (!proc)
            return succeeded(kBadInput);
        // The captured copy keeps `proc` callable after this function has returned. The view that
        // it receives lives on the stack for one call, so a receiver that needs the bytes later
        // has to copy them.
        const auto onBlock = [proc](const StreamPackage::PackageOutputInfo& block) {
            OptionMap place = {{"fileoffset", static_cast<int64_t>(block.position)},
                               {"offsettype", static_cast<int64_t>(block.origin)}};
            CStreamConvertorDataImpl data(block.bytes());
            proc(place, data);
        };
        return succeeded(CStreamConvManager::openToProc(m_type, onBlock, m_context, m_preheaderlen));
    }

    ConvertResult finishContext()
    {
        // Needs an open context. The results are read after finish(), so that they include what it
        // still does. The context stays, since callers go on to ask it what was converted and to
        // keep or remove its output.
        const ConvertResult result = m_context->finish();
        m_fileCount = m_context->getFileCount();
        m_soundLeftOut = m_context->soundLeftOut();
        m_shapeLeftOut = m_context->pixelShapeLeftOut();
        m_pictureWritten = m_context->hasConvertedPicture();
        m_source = m_context->sourceMedia();
        return result;
    }

    void destroyContext() { m_context.reset(); }

private:
    const ConvertType m_type;
    CStreamConvManager::ContextPtr m_context;
    int m_preheaderlen = 0;
    int m_fileCount = 0;
    bool m_soundLeftOut = false;
    bool m_shapeLeftOut = false;
    bool m_pictureWritten = false;
    ConvertContext::SourceMedia m_source;
};

} // namespace Zarvo::StreamConvertor
