#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons drawn on a 24-unit grid, so screens need no icon font or image files.
enum class AppIcon {
    AdminPanel, Dashboard, Wallet, Analytics, Storefront, Cart, Kitchen, Laundry, Settings,
    Clock, Play, People, PeopleOutline, Account, More, Store, Mall, Inventory, Payment, Offer,
    Calendar, History, Bank, Growth, Category, Touch, Camera, Money, Approval, MonthCalendar,
    EventNote, Swap, Monitor, VideoScreen, Devices, Info, Person, Shield, Help, Logout,
    OutwardArrow, Error,
};

QPixmap appIconPixmap(AppIcon icon, const QColor& color, int size = 24, qreal devicePixelRatio = 2.0);
QIcon appIcon(AppIcon icon, const QColor& color, int size = 24);
