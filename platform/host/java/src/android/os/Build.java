package android.os;

/** The device build facts a phone's runtime provides; on the desktop, the host's. */
public final class Build {
    private Build() {}

    public static final String MODEL = "Desktop " + System.getProperty("os.arch");
    public static final String MANUFACTURER = System.getProperty("os.name");

    public static final class VERSION {
        private VERSION() {}

        /** The operating system's release text. */
        public static final String RELEASE = System.getProperty("os.version");
    }
}
