package com.lumora.host;

/**
 * The host player: owns the current activity and carries object messages to the native
 * side. {@link #SendMessage} may be called from any thread; the shell queues the message
 * and delivers it on its main thread to the component method registered under the
 * scene-object name.
 */
public final class HostPlayer {
    /** The host activity, created when the class is loaded. */
    public static final HostActivity currentActivity = new HostActivity();

    private HostPlayer() {}

    /** Sends (object name, method, text) to the shell. */
    public static void SendMessage(String objectName, String methodName, String message) {
        nativeSendMessage(objectName, methodName, message == null ? "" : message);
    }

    private static native void nativeSendMessage(String objectName, String methodName, String message);
}
