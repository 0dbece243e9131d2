package com.lumora.gamesdk;

import com.lumora.host.CallLog;
import java.util.Map;

/**
 * The publisher's crash helper on the desktop: records each call (see CallLog) and keeps
 * the last user id and custom keys; nothing leaves the process.
 */
public final class GameHelper {
    private static final Map<String, String> customKeys = new java.util.LinkedHashMap<>();
    private static String userId = "";

    public GameHelper() {}

    public static synchronized void setCrashUserId(String id) {
        CallLog.recordExternal("setCrashUserId", id);
        userId = id == null ? "" : id;
    }

    public static synchronized void setCustomKey(String key, String value) {
        CallLog.recordExternal("setCustomKey", key, value);
        customKeys.put(key, value);
    }

    public static void logCrashInfo(String tag, String log) { CallLog.recordExternal("logCrashInfo", tag, log); }

    public static void reportException(String name, String message, String stack, Map<String, String> extInfo) {
        CallLog.recordExternal("reportException", name, message, stack, extInfo);
    }

    public static void OpenFB(String pageUrl, String webUrl) { CallLog.recordExternal("OpenFB", pageUrl, webUrl); }

    public static boolean checkCameraPermission() {
        CallLog.recordExternal("checkCameraPermission");
        return true;
    }

    public static synchronized String userId() { return userId; }

    public static synchronized String customKey(String key) { return customKeys.getOrDefault(key, ""); }
}
