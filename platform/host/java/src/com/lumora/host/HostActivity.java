package com.lumora.host;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.UUID;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;

/**
 * The desktop host activity: answers every method the shell's SDK facade calls, with a
 * small emulation of the publisher SDK. Every call is recorded in {@link CallLog}.
 *
 * <p>Emulated answers, sent as object messages to the registered listener's method
 * "KiroNativeBack" (a JSON text with "event_name") or to a named method, after the delay
 * of the system property "lumora.host.answerDelayMs" (default 20 ms), on a host thread:
 * <ul>
 * <li>requestInit: "onInitSuccess".</li>
 * <li>requestLogin(channel), requestLoginNewAccount, requestEmailLogin: "onKiroLoginSuccess" with
 *     "data" = the account record (account_id, bind_infos, channel, m_gameId, m_sign,
 *     timestamp, m_unbindId); a channel outside the SDK's vocabulary gets "onKiroLoginFailed".</li>
 * <li>requestBind(channel): "onKiroBindSuccess" with the account record, the channel now bound;
 *     an unknown channel gets "onKiroBindFailed".</li>
 * <li>requestUnBind(channel): "unbindKiroSuccess", or "unbindKiroFailed" when it was not bound.</li>
 * <li>deleteAccount: method "deleteAccountResult"; getFireBaseToken: method "fireBaseMsgToken"
 *     with a token; startAuthRealName: method "closeAuthRealNameUrl" with "{}"; getChannel:
 *     method "OnGetChannel" with "desktop"; requestInitAdSDK: "onRewardAdLoadStateChanged"
 *     "loaded"; showAd: "onRewardAdPlayStateChanged" "play_success".</li>
 * </ul>
 * The "is bound" queries answer from the channels bound in this process; identifiers are
 * stable per machine. Everything else is recorded and has no further effect.
 */
public final class HostActivity {
    private static final Set<String> CHANNELS = Set.of(
        "facebook", "google", "apple", "line", "vk", "gpg", "tourist", "gamecenter", "huawei", "twitter");

    private final ScheduledExecutorService answers = Executors.newSingleThreadScheduledExecutor(r -> {
        Thread t = new Thread(r, "lumora-host-sdk");
        t.setDaemon(true);
        return t;
    });
    private final Set<String> bound = new LinkedHashSet<>();
    private volatile String listener;
    private int accountId;
    private int nextAccountId = 100001;
    private String loginChannel = "";
    private String gameId = "";

    HostActivity() {}

    // ---- listener and initialisation ----------------------------------------------------

    /** Registers the scene-object name the SDK's callback messages are addressed to. */
    public void setSDKListener(String objectName) {
        CallLog.record("setSDKListener", objectName);
        listener = objectName;
    }

    public void requestDebug(String isDebug) { CallLog.record("requestDebug", isDebug); }
    public void requestCountryCode(String countryCode) { CallLog.record("requestCountryCode", countryCode); }
    public void requestABServer(String operation) { CallLog.record("requestABServer", operation); }

    public void requestInit(String gameId, String channel, boolean flag) {
        CallLog.record("requestInit", gameId, channel, flag);
        synchronized (this) { this.gameId = gameId; }
        callback("onInitSuccess", null);
    }

    public void initConfig(int environmentType, String publicKey, String signKey) {
        CallLog.record("initConfig", environmentType, publicKey, signKey);
    }

    // ---- accounts -----------------------------------------------------------------------

    public void requestLogin(String channel) {
        CallLog.record("requestLogin", channel);
        login(channel, false);
    }

    public void requestLoginNewAccount() {
        CallLog.record("requestLoginNewAccount");
        login("tourist", true);
    }

    public void requestEmailLogin(String email, String password) {
        CallLog.record("requestEmailLogin", email, password);
        login("email", false);
    }

    public void autoLogin() {
        CallLog.record("autoLogin");
        login(loginChannel.isEmpty() ? "tourist" : loginChannel, false);
    }

    public void gusetLogin() {
        CallLog.record("gusetLogin");
        login("tourist", false);
    }

    private void login(String channel, boolean newAccount) {
        if (!CHANNELS.contains(channel) && !channel.equals("email")) {
            callback("onKiroLoginFailed", failure(channel));
            return;
        }
        String data;
        synchronized (this) {
            if (newAccount || accountId == 0) {
                accountId = nextAccountId++;
                bound.clear();
            }
            loginChannel = channel;
            if (!channel.equals("tourist") && !channel.equals("email")) bound.add(channel);
            data = accountRecord();
        }
        callback("onKiroLoginSuccess", data);
    }

    public void requestBind(String channel) {
        CallLog.record("requestBind", channel);
        if (!CHANNELS.contains(channel) || channel.equals("tourist")) {
            callback("onKiroBindFailed", failure(channel));
            return;
        }
        String data;
        synchronized (this) {
            bound.add(channel);
            data = accountRecord();
        }
        callback("onKiroBindSuccess", data);
    }

    public void requestUnBind(String channel) {
        CallLog.record("requestUnBind", channel);
        boolean removed;
        String data;
        synchronized (this) {
            removed = bound.remove(channel);
            data = accountRecord();
        }
        callback(removed ? "unbindKiroSuccess" : "unbindKiroFailed", removed ? data : failure(channel));
    }

    public void verifyAccount(String channel) { CallLog.record("verifyAccount", channel); }
    public void enterGame(String channel) { CallLog.record("enterGame", channel); }
    public void requestBindInfo(String accountId) { CallLog.record("requestBindInfo", accountId); }

    public boolean requestIsBind(String channel) { CallLog.record("requestIsBind", channel); return isBound(channel); }
    public boolean requestIsBindFaceBook() { CallLog.record("requestIsBindFaceBook"); return isBound("facebook"); }
    public boolean requestIsBindGPG() { CallLog.record("requestIsBindGPG"); return isBound("gpg"); }
    public boolean requestIsBindGoogle() { CallLog.record("requestIsBindGoogle"); return isBound("google"); }
    public boolean requestIsBindVK() { CallLog.record("requestIsBindVK"); return isBound("vk"); }

    private synchronized boolean isBound(String channel) { return bound.contains(channel); }

    public void bindEmail(String account, String email, String password, String code) {
        CallLog.record("bindEmail", account, email, password, code);
    }
    public void getEmailCode(String email, String language) { CallLog.record("getEmailCode", email, language); }
    public void verifyEmailCode(String email, String code) { CallLog.record("verifyEmailCode", email, code); }
    public void checkBindEmailStatus(String accountId) { CallLog.record("checkBindEmailStatus", accountId); }
    public void checkBindAccountStatus(String email) { CallLog.record("checkBindAccountStatus", email); }
    public void requestUpdatePwd(String token, String password) { CallLog.record("requestUpdatePwd", token, password); }

    public void deleteAccount() {
        CallLog.record("deleteAccount");
        synchronized (this) {
            accountId = 0;
            bound.clear();
        }
        message("deleteAccountResult", "");
    }

    // ---- identifiers --------------------------------------------------------------------

    public synchronized String getUserId() {
        CallLog.record("getUserId");
        return accountId == 0 ? "" : Integer.toString(accountId);
    }

    public String getDeviceID() { CallLog.record("getDeviceID"); return deviceId(); }
    public String requestDeviceManuf() { CallLog.record("requestDeviceManuf"); return System.getProperty("os.name"); }
    public String requestDeviceModel() { CallLog.record("requestDeviceModel"); return "Desktop " + System.getProperty("os.arch"); }
    public String getAdId() { CallLog.record("getAdId"); return derivedId("ad"); }
    public String getAppsFlyerId() { CallLog.record("getAppsFlyerId"); return derivedId("af"); }
    public String getSDKVersion() { CallLog.record("getSDKVersion"); return "desktop-host-1"; }
    public String getOpenByUrl() { CallLog.record("getOpenByUrl"); return ""; }
    public boolean isWindowsPlatForm() { CallLog.record("isWindowsPlatForm"); return false; }

    /** The device locale's resources; getConfiguration().locale.getCountry() is the country code. */
    public HostResources getResources() { CallLog.record("getResources"); return new HostResources(Locale.getDefault()); }

    public void getChannel() {
        CallLog.record("getChannel");
        message("OnGetChannel", "desktop");
    }

    public void pressBack(boolean pressed) { CallLog.record("pressBack", pressed); }

    // ---- adverts, analytics, sharing, community -----------------------------------------

    public void requestInitAdSDK() {
        CallLog.record("requestInitAdSDK");
        message("onRewardAdLoadStateChanged", "loaded");
    }

    public void showAd(String unitId) {
        CallLog.record("showAd", unitId);
        message("onRewardAdPlayStateChanged", "play_success");
    }

    public boolean isReady(String unitId) { CallLog.record("isReady", unitId); return true; }

    public void trackEvent(String name, String key, String values) { CallLog.record("trackEvent", name, key, values); }
    public void trackEvent(String name, String values) { CallLog.record("trackEvent", name, values); }
    public void requestFireBaseEvent(String name, String key, String values) {
        CallLog.record("requestFireBaseEvent", name, key, values);
    }
    public void requestFireBaseEvent(String name, String values) { CallLog.record("requestFireBaseEvent", name, values); }

    public void getFireBaseToken() {
        CallLog.record("getFireBaseToken");
        message("fireBaseMsgToken", derivedId("fcm"));
    }

    public void showMsg(String message) { CallLog.record("showMsg", message); }
    public boolean copy(String text) { CallLog.record("copy", text); return true; }
    public void selectImage(String fromCamera) { CallLog.record("selectImage", fromCamera); }
    public void selectCustomImage(String fromCamera, int width, int height) {
        CallLog.record("selectCustomImage", fromCamera, width, height);
    }
    public void uploadFile(String path) { CallLog.record("uploadFile", path); }
    public void requestCallSDKShare(String url) { CallLog.record("requestCallSDKShare", url); }
    public void sharePic(String path) { CallLog.record("sharePic", path); }
    public void showCommunity(int top, int left, int right, int bottom, String url) {
        CallLog.record("showCommunity", top, left, right, bottom, url);
    }
    public void dismissCommunity() { CallLog.record("dismissCommunity"); }
    public void jumpToEntry(String entry) { CallLog.record("jumpToEntry", entry); }
    public void queryUnreadMessageNumber() { CallLog.record("queryUnreadMessageNumber"); }
    public void qrCodeScan(int appId, String roleId, String roleName) { CallLog.record("qrCodeScan", appId, roleId, roleName); }

    public void updateUserInfo(String languageCode, String sdkAccountId, String gameAccountId, String roleId,
                               String serverId, String nickname, String headBase64, String deviceId) {
        CallLog.record("updateUserInfo", languageCode, sdkAccountId, gameAccountId, roleId, serverId, nickname,
                       headBase64, deviceId);
    }

    public void loadQuestionData(String json) { CallLog.record("loadQuestionData", json); }
    public void requestOpenWebView() { CallLog.record("requestOpenWebView"); }
    public void openMDA(String userProtocol, String privateProtocol, boolean needPop) {
        CallLog.record("openMDA", userProtocol, privateProtocol, needPop);
    }

    public void startAuthRealName(String url) {
        CallLog.record("startAuthRealName", url);
        message("closeAuthRealNameUrl", "{}");
    }

    public void supportASTC(boolean supported) { CallLog.record("supportASTC", supported); }

    // ---- answers ------------------------------------------------------------------------

    private String accountRecord() {
        Map<String, Object> data = new LinkedHashMap<>();
        data.put("account_id", accountId);
        data.put("bind_infos", new java.util.ArrayList<>(bound));
        data.put("channel", loginChannel);
        data.put("m_gameId", gameId.matches("\\d{1,9}") ? Integer.parseInt(gameId) : 0);
        data.put("m_sign", derivedId("sign" + accountId).replace("-", ""));
        data.put("timestamp", (int) (System.currentTimeMillis() / 1000));
        data.put("m_unbindId", "");
        return Json.object(data);
    }

    private static String failure(String channel) {
        return "{\"code\":-1,\"message\":" + Json.quote("unsupported channel: " + channel) + "}";
    }

    private void callback(String eventName, String data) {
        String text = "{\"event_name\":" + Json.quote(eventName) + (data == null ? "" : ",\"data\":" + data) + "}";
        message("KiroNativeBack", text);
    }

    private void message(String method, String text) {
        long delay = Long.getLong("lumora.host.answerDelayMs", 20L);
        answers.schedule(() -> {
            String target = listener;
            if (target != null) HostPlayer.SendMessage(target, method, text);
        }, delay, TimeUnit.MILLISECONDS);
    }

    private static String deviceId() { return derivedId("device"); }

    private static String derivedId(String purpose) {
        String machine = "";
        try {
            machine = Files.readString(Path.of("/etc/machine-id"), StandardCharsets.UTF_8).trim();
        } catch (Exception e) {
            machine = System.getProperty("user.name", "") + System.getProperty("os.arch", "");
        }
        return UUID.nameUUIDFromBytes((purpose + ":" + machine).getBytes(StandardCharsets.UTF_8)).toString();
    }
}
