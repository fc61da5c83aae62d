#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons drawn on a 24-unit grid, so screens need no icon font or image files.
enum class AppIcon {
    // Navigation and hub tiles
    AdminPanel, Dashboard, Wallet, Analytics, Store, Cart, Kitchen, Laundry, Settings, Clock, Play, People,
    Account, More, Mall, Inventory, Payment, Offer, Calendar, CalendarBlank, MonthCalendar, EventNote, History,
    Bank, Growth, Category, Touch, Camera, Money, Approval, Swap, Monitor, VideoScreen, Devices, Person, Help,
    Logout, OutwardArrow, Till, Printer, Qr,
    // Status
    Info, Error, Warning, CheckCircle, Check, Shield, ShieldCheck, ShieldWarning, ShieldLock, Lock, LockReset,
    SyncProblem, WifiOff,
    // Actions and fields
    Back, Forward, Close, Plus, Pencil, Delete, Search, Refresh, Eye, EyeOff, Email, Key, SignIn, Phone, Pin, Map, Table,
    // Catalogue
    Filter, Tag, Cube, Upload, SubLevel, BrokenImage, AddPhoto, MoreVert, PriceChange,
};

QPixmap appIconPixmap(AppIcon icon, const QColor& color, int size = 24, qreal devicePixelRatio = 2.0);
// The icon in `color`, greyed when its button is disabled.
QIcon appIcon(AppIcon icon, const QColor& color, int size = 24);
// The icon on a rounded tint of its colour.
QPixmap appIconBadge(AppIcon icon, const QColor& color, int size = 36);
