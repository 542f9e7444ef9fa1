#pragma once

#include "zavirezer/Export.h"

/// Pictures and the log. Any thread may call these, and they answer directly.
class ZAVIREZER_EXPORT ZAVireZer_Utils {
public:
    /// The last level that is written.
    enum OpenSDK_LogLevel : int { LogOff, LogFatal, LogError, LogWarning, LogInfo, LogDebug };

    enum OpenSdk_LogFileMode : int {
        NumberedFiles, ///< NAME_1(time).log, NAME_2(time).log and so on.
        TwoFiles,      ///< NAME_0.log and NAME_1.log in turn.
    };

    /// Decrypts a picture that a device has uploaded. `outLen` is the room in `outBuf`, for which `dataLen` is always
    /// enough, and becomes the picture's length. Gives 0, or: 1 not a valid ZVAV frame, 2 the key is missing or wrong,
    /// 4 not encrypted with AES, 5 too little room, 99 bad arguments.
    static int DecryptPic(const char* data, int dataLen, const char* key, char* outBuf, int& outLen);

    /// The kit logs to the standard error, every level until this is called. From now on it also logs into files named
    /// after `logName` (null: "ZAVireZer"), under ./log unless the name has a folder. A file is left when it holds
    /// `maxSize` bytes (0: 10 MiB). The lines tagged "Infra" and "RTSP" are written whatever the level, but `LogOff`
    /// silences every line. Of lines that differ only in their digits, the first hundred in ten seconds are written,
    /// and then how many more there were.
    static void SetLogInfo(OpenSDK_LogLevel logLevel, const char* logName, int maxSize, OpenSdk_LogFileMode fileMode);

    /// `pngData` must be null. On success it points to the PNG image, which you release with `free`.
    static bool Jpg2Png(unsigned char* jpgData, unsigned int jpgLen, unsigned char*& pngData, int& pngLen);
};
