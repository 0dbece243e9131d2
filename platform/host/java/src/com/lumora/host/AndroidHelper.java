package com.lumora.host;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * The packaged-asset helper: answers for paths relative to the packaged assets root, which
 * on the desktop is the shell's in-app area, set by the shell through {@link #setAssetRoot}
 * or the system property "lumora.assetRoot": a directory (its files are the assets) or a zip
 * package file (its entries below "assets/", as a phone's package holds them). A path that
 * leaves the root (absolute, with a ".." segment or a ':') names no asset. Without a root, or
 * with a root that is neither, the calls throw.
 */
public final class AndroidHelper {
    private static Path root = pathOrNull(System.getProperty("lumora.assetRoot"));
    private static ZipFile zip;
    private static final String ENTRY_PREFIX = "assets/";

    private AndroidHelper() {}

    /** Sets the packaged assets root (directory or zip file). Desktop only. */
    public static synchronized void setAssetRoot(String path) {
        closeZip();
        root = pathOrNull(path);
    }

    public static synchronized boolean isAssetExists(String path) throws IOException {
        CallLog.record("isAssetExists", path);
        requireRoot();
        if (!safe(path)) return false;
        ZipFile z = zip();
        if (z != null) {
            ZipEntry e = z.getEntry(ENTRY_PREFIX + path);
            return e != null && !e.isDirectory();
        }
        return Files.isRegularFile(root.resolve(path));
    }

    /** The file's bytes; throws when it does not exist. */
    public static synchronized byte[] getAssetBytes(String path) throws IOException {
        CallLog.record("getAssetBytes", path);
        requireRoot();
        if (!safe(path)) throw new IOException("asset path not allowed: " + path);
        ZipFile z = zip();
        if (z != null) {
            ZipEntry e = z.getEntry(ENTRY_PREFIX + path);
            if (e == null || e.isDirectory()) throw new IOException("asset not found: " + path);
            try (InputStream in = z.getInputStream(e)) {
                return in.readAllBytes();
            }
        }
        return Files.readAllBytes(root.resolve(path));
    }

    /** The file's text (UTF-8); throws when it does not exist. */
    public static String getAssetString(String path) throws IOException {
        return new String(getAssetBytes(path), StandardCharsets.UTF_8);
    }

    private static boolean safe(String path) {
        if (path == null || path.isEmpty() || path.startsWith("/") || path.startsWith("\\") || path.indexOf(':') >= 0)
            return false;
        for (String part : path.split("[/\\\\]"))
            if (part.equals("..")) return false;
        return true;
    }

    private static void requireRoot() throws IOException {
        if (root == null) throw new IOException("no asset root");
        if (!Files.isDirectory(root) && zip() == null) throw new IOException("asset root is neither a directory nor a package: " + root);
    }

    private static ZipFile zip() throws IOException {
        if (zip == null && root != null && Files.isRegularFile(root)) zip = new ZipFile(root.toFile());
        return zip;
    }

    private static void closeZip() {
        if (zip == null) return;
        try {
            zip.close();
        } catch (IOException ignored) {
            // nothing to recover: the handle is dropped either way
        }
        zip = null;
    }

    private static Path pathOrNull(String path) {
        return path == null || path.isEmpty() ? null : Path.of(path);
    }
}
