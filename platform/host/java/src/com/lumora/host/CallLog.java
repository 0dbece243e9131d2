package com.lumora.host;

/**
 * Records every call that reaches the desktop host (activity, asset and crash helpers) so
 * that tests can read back the exact method names and argument values. Each argument is
 * written with its Java type: "s:" String, "i:" int, "z:" boolean, "m:" map, "n" null.
 * Only the latest {@value #CAPACITY} calls are kept, so a long session does not grow it.
 */
public final class CallLog {
    static final int CAPACITY = 4096;
    private static final java.util.ArrayDeque<String> entries = new java.util.ArrayDeque<>();

    private CallLog() {}

    static synchronized void record(String method, Object... args) {
        StringBuilder sb = new StringBuilder();
        sb.append("{\"method\":").append(Json.quote(method)).append(",\"args\":[");
        for (int i = 0; i < args.length; i++) {
            if (i > 0) sb.append(',');
            sb.append(Json.quote(typed(args[i])));
        }
        sb.append("]}");
        if (entries.size() == CAPACITY) entries.removeFirst();
        entries.addLast(sb.toString());
    }

    /** Records a call of a helper outside this package. */
    public static void recordExternal(String method, Object... args) { record(method, args); }

    private static String typed(Object value) {
        if (value == null) return "n";
        if (value instanceof String) return "s:" + value;
        if (value instanceof Integer) return "i:" + value;
        if (value instanceof Boolean) return "z:" + value;
        if (value instanceof java.util.Map) return "m:" + Json.object((java.util.Map<?, ?>) value);
        return "o:" + value;
    }

    /** Returns the calls recorded since the last take as a JSON array, oldest first, and forgets them. */
    public static synchronized String take() {
        String text = "[" + String.join(",", entries) + "]";
        entries.clear();
        return text;
    }
}
