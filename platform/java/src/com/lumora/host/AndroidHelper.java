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
 * on the desktop is the shell's in-app area (a directory or a zip package file), set by
 * the shell through {@link #setAssetRoot} or the system property "lumora.assetRoot".
 * A path that leaves the root (absolute, or with a ".." segment) does not exist.
 */
public final class AndroidHelper {
    private static Path root = pathOrNull(System.getProperty("lumora.assetRoot"));
    private static ZipFile zip;

    private AndroidHelper() {}

    /** Sets the packaged assets root (directory or zip file). Desktop only. */
    public static synchronized void setAssetRoot(String path) {
        closeZip();
        root = pathOrNull(path);
    }

    public static synchronized boolean isAssetExists(String path) {
        CallLog.record("isAssetExists", path);
        try {
            if (!safe(path)) return false;
            ZipFile z = zip();
            if (z != null) {
                ZipEntry e = z.getEntry(path);
                return e != null && !e.isDirectory();
            }
            return root != null && Files.isRegularFile(root.resolve(path));
        } catch (IOException e) {
            return false;
        }
    }

    /** The file's bytes; throws when it does not exist. */
    public static synchronized byte[] getAssetBytes(String path) throws IOException {
        CallLog.record("getAssetBytes", path);
        if (!safe(path)) throw new IOException("asset path not allowed: " + path);
        ZipFile z = zip();
        if (z != null) {
            ZipEntry e = z.getEntry(path);
            if (e == null || e.isDirectory()) throw new IOException("asset not found: " + path);
            try (InputStream in = z.getInputStream(e)) {
                return in.readAllBytes();
            }
        }
        if (root == null) throw new IOException("no asset root");
        return Files.readAllBytes(root.resolve(path));
    }

    /** The file's text (UTF-8); throws when it does not exist. */
    public static String getAssetString(String path) throws IOException {
        return new String(getAssetBytes(path), StandardCharsets.UTF_8);
    }

    private static boolean safe(String path) {
        if (path == null || path.isEmpty() || path.startsWith("/") || path.indexOf('\\') >= 0) return false;
        for (String part : path.split("/"))
            if (part.equals("..")) return false;
        return true;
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
